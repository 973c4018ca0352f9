/*
 * Holds a scene as text and turns changes of its numbers into edits of that text. Every new text
 * goes through Adopt, which parses it and hands it to Take, or, for the first one, through
 * FromText; Take then swaps in text and scene and finds the values again. Set builds the edited
 * text from the spans and insertions found by the last Take, so values_ and insertions_ must stay
 * parallel and belong to text_. Set, ReplaceText and StepTo move the undo and redo stacks only
 * after Adopt succeeds, so a text that fails to parse changes nothing.
 */
#include "tools/preview/tuning/scene_tuning.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "snow/filter_limits.h"
#include "snow/host_interface.h"
#include "snow/wind_steps.h"
#include "tools/preview/scene/scene_tokens.h"
#include "tools/preview/scene/scene_words.h"
#include "tools/preview/tuning/tunable_finder.h"

namespace preview {

// The switch has no default, which lets a compiler warn when a new kind is not named here. The
// return after it serves only a number outside the enum.
const char* TunableKindName(TunableKind kind) {
  switch (kind) {
    case TunableKind::GroupImageSlot: return "image slot";
    case TunableKind::GroupCount: return "count";
    case TunableKind::GroupOpacity: return "opacity";
    case TunableKind::GroupFromTop: return "from the top";
    case TunableKind::WindSpread: return "spread";
    case TunableKind::WindFall: return "fall";
    case TunableKind::ClipX: return "clip x";
    case TunableKind::ClipY: return "clip y";
    case TunableKind::ClipWidth: return "clip width";
    case TunableKind::ClipHeight: return "clip height";
    case TunableKind::RegionX: return "mask x";
    case TunableKind::RegionY: return "mask y";
    case TunableKind::RegionOpacity: return "mask opacity";
    case TunableKind::LayerShown: return "shown";
    case TunableKind::WaitLength: return "wait";
    case TunableKind::DrawX: return "draw x";
    case TunableKind::DrawY: return "draw y";
    case TunableKind::FillX: return "fill x";
    case TunableKind::FillY: return "fill y";
    case TunableKind::MirrorMode: return "mirror mode";
  }
  return "value";
}

// Two kinds need more than their name: a ShowLayers line can hold several layers, and a wait's
// number means little without its unit.
std::string ValueLabel(const TunableValue& value) {
  if (value.kind == TunableKind::LayerShown) return "layer " + std::to_string(value.layer) + " shown";
  if (value.kind == TunableKind::WaitLength) return "wait (" + value.unit + ")";
  return TunableKindName(value.kind);
}

// The shown flag is left to ValueLabel, whose text already names the layer; adding it here would
// name it twice.
std::string DescribeUse(const TunableValue& value) {
  std::string what = value.layer >= 0 && value.kind != TunableKind::LayerShown
                         ? "layer " + std::to_string(value.layer) + "'s " + TunableKindName(value.kind)
                         : ValueLabel(value);
  return what + ", line " + std::to_string(value.line);
}

namespace {
// A number as the author wrote its kind: hex stays hex.
std::string Spell(int32_t number, std::string_view before) {
  // At least one digit must follow the prefix. A number with a sign in front does not match and is
  // written in decimal.
  const bool hex = before.size() > 2 && before[0] == '0' && (before[1] == 'x' || before[1] == 'X');
  // Negative numbers go out in decimal, since std::hex would print their two's complement bits.
  // The case of the prefix and of the digits follows the old number: 255 over "0x1f" gives "0xff",
  // and over "0X1F" gives "0XFF". Leading zeros are not kept.
  if (hex && number >= 0) {
    std::ostringstream out;
    const bool upper = std::any_of(before.begin() + 2, before.end(), [](char c) { return c >= 'A' && c <= 'F'; });
    out << before.substr(0, 2) << (upper ? std::uppercase : std::nouppercase) << std::hex << number;
    return out.str();
  }
  return std::to_string(number);
}

// Replaces length bytes at offset with text; a length of 0 makes it a pure insertion.
struct TextEdit {
  size_t offset = 0;
  size_t length = 0;
  std::string text;
};

}  // namespace

int FirstChangedLine(std::string_view before, std::string_view after) {
  if (before == after) return 0;
  const size_t common = static_cast<size_t>(
      std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin());
  return 1 + static_cast<int>(std::count(before.begin(), before.begin() + static_cast<long>(common), '\n'));
}

std::optional<SceneTuning> SceneTuning::FromText(std::string text, const std::string& fileName, SceneError* error) {
  SceneTuning tuning;
  tuning.fileName_ = fileName;
  ParseOutcome parsed = ParseScene(text, fileName);
  if (parsed.error) {
    if (error != nullptr) *error = *parsed.error;
    return std::nullopt;
  }
  // Text and scene are moved in only after the parse succeeded. MarkSaved must follow Take,
  // because it copies the values Take has just found.
  tuning.Take(std::move(text), std::move(*parsed.scene));
  tuning.MarkSaved();
  // Take has already counted one revision; a model just read starts from 0.
  tuning.revision_ = 0;
  return tuning;
}

void SceneTuning::MarkSaved() {
  savedText_ = text_;
  savedValues_ = values_;
}

namespace {

// Where a value stands among those of its line with the same kind and
// layer: how a value is found again in another text of the same lines.
size_t PlaceAmongLikeValues(const std::vector<TunableValue>& values, size_t index) {
  // Line, kind and layer alone can be ambiguous: when one SetLayerClip line has two clips for
  // layer 2, the second clip's x has place 1.
  size_t place = 0;
  for (size_t i = 0; i < index; ++i)
    if (values[i].line == values[index].line && values[i].kind == values[index].kind &&
        values[i].layer == values[index].layer)
      ++place;
  return place;
}

}  // namespace

std::optional<int32_t> SceneTuning::SavedValue(size_t index) const {
  if (index >= values_.size()) return std::nullopt;
  const TunableValue& value = values_[index];
  // With equal texts the value is its own saved value, and no search is needed.
  if (FirstChangedLine(savedText_, text_) == 0) return value.value;
  size_t place = PlaceAmongLikeValues(values_, index);
  for (const TunableValue& saved : savedValues_) {
    if (saved.line != value.line || saved.kind != value.kind || saved.layer != value.layer) continue;
    // Counts the like values down: with place 1 the first match is passed over and the second
    // returned.
    if (place-- == 0) return saved.value;
  }
  return std::nullopt;
}

bool SceneTuning::ChangedSinceSaved(size_t index) const {
  const std::optional<int32_t> saved = SavedValue(index);
  // A value the saved text lacks counts as unchanged. The test of saved comes first and also keeps
  // an index out of range from reaching values_.
  return saved && *saved != values_[index].value;
}

bool SceneTuning::PutBack(size_t index, std::string* why) {
  const std::optional<int32_t> saved = SavedValue(index);
  if (!saved) {
    *why = "the saved text has no such value";
    return false;
  }
  // Going through Set makes this one undoable edit, under the same rule about writable values.
  return Set(index, *saved, why);
}

// Leaves the undo and redo stacks alone; each caller updates them in its own way once this returns
// true.
bool SceneTuning::Adopt(std::string text, std::string* why) {
  ParseOutcome parsed = ParseScene(text, fileName_);
  if (parsed.error) {
    *why = FormatSceneError(*parsed.error);
    return false;
  }
  Take(std::move(text), std::move(*parsed.scene));
  return true;
}

void SceneTuning::Take(std::string text, Scene scene) {
  text_ = std::move(text);
  scene_ = std::move(scene);
  // The lists describe the old text and must be emptied together before FindTunables fills them
  // for the new one, or their indices would no longer agree.
  settings_.clear();
  values_.clear();
  insertions_.clear();
  FindTunables(text_, scene_, &settings_, &values_, &insertions_);
  ++revision_;
}

std::vector<size_t> SceneTuning::SettingsOfLayer(int layer) const {
  std::vector<size_t> found;
  for (size_t i = 0; i < settings_.size(); ++i)
    if (settings_[i].layer == layer) found.push_back(i);
  return found;
}

bool SceneTuning::Set(const std::vector<TuningChange>& changes, std::string* why) {
  // Every change is checked before any edit is built, so one bad change refuses them all. When an
  // index is asked for twice, the later number wins.
  std::map<size_t, int32_t> wanted;
  for (const TuningChange& change : changes) {
    if (change.value >= values_.size()) {
      *why = "no such value";
      return false;
    }
    const TunableValue& value = values_[change.value];
    if (!value.writable) {
      *why = value.whyNotWritable;
      return false;
    }
    wanted[change.value] = change.number;
  }
  std::vector<TextEdit> edits;
  std::set<int> groups;
  // Values written through one variable share its set line: it is
  // written once, with the last number asked for.
  std::map<size_t, size_t> editAt;
  for (const auto& [index, number] : wanted) {
    const TunableValue& value = values_[index];
    if (value.present && editAt.count(value.valueSpan.offset) != 0) {
      TextEdit& edit = edits[editAt[value.valueSpan.offset]];
      const std::string_view before(text_.data() + value.valueSpan.offset, static_cast<size_t>(value.valueSpan.length));
      edit.text = Spell(number, before);
      continue;
    }
    if (value.present) {
      editAt[value.valueSpan.offset] = edits.size();
      const std::string_view before(text_.data() + value.valueSpan.offset, static_cast<size_t>(value.valueSpan.length));
      if (number != value.value) edits.push_back({value.valueSpan.offset, before.size(), Spell(number, before)});
    } else if (number != value.value) {
      // Only the group is noted here, since several values of one insertion may be asked for and
      // it must be written once.
      groups.insert(insertions_[index].group);
    }
  }
  // A value left out goes in with the others of its insertion, in order.
  for (int group : groups) {
    TextEdit insert;
    for (size_t i = 0; i < values_.size(); ++i) {
      if (insertions_[i].group != group) continue;
      insert.offset = insertions_[i].offset;
      const auto it = wanted.find(i);
      // Members nobody asked to change are written with the value the filter already uses. With
      // both wind numbers left out, asking for a fall of 5 where the spread is 3 inserts " 3 5".
      insert.text += " " + std::to_string(it != wanted.end() ? it->second : values_[i].value);
    }
    edits.push_back(insert);
  }
  // Nothing to change is a success that adds no undo step and keeps redo.
  if (edits.empty()) return true;
  // From the end of the text back, so earlier offsets stay good. Of two
  // inserts at one place (a mask's x and y, then its opacity) the later
  // goes in first, so that the earlier ends up in front of it.
  std::reverse(edits.begin(), edits.end());
  std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.offset > b.offset; });
  std::string text = text_;
  for (const TextEdit& edit : edits) text.replace(edit.offset, edit.length, edit.text);
  // Copied now because Adopt replaces text_, and pushed only if that succeeds.
  const std::string before = text_;
  if (!Adopt(std::move(text), why)) return false;
  undo_.push_back(before);
  // The redo texts continue from a state this edit has left behind.
  redo_.clear();
  return true;
}

bool SceneTuning::ReplaceText(std::string text, std::string* why) {
  // The same text again makes no undo step and no new revision.
  if (text == text_) return true;
  const std::string before = text_;
  if (!Adopt(std::move(text), why)) return false;
  undo_.push_back(before);
  redo_.clear();
  return true;
}

bool SceneTuning::StepTo(std::vector<std::string>* from, std::vector<std::string>* to) {
  if (from->empty()) return false;
  std::string why;
  // The current text has to be copied before Adopt overwrites it. Adopt gets its own copy of the
  // last entry, so on failure both stacks are still as they were.
  std::string current = text_;
  if (!Adopt(from->back(), &why)) return false;
  from->pop_back();
  to->push_back(std::move(current));
  return true;
}

// The saved text is not touched by stepping, so undoing back to it makes Modified false again.
bool SceneTuning::Undo() { return StepTo(&undo_, &redo_); }

bool SceneTuning::Redo() { return StepTo(&redo_, &undo_); }

}  // namespace preview
