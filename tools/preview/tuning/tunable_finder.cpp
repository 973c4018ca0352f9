#include "tools/preview/tuning/tunable_finder.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "snow/filter_limits.h"
#include "snow/host_interface.h"
#include "snow/wind_steps.h"
#include "tools/preview/scene/scene_tokens.h"
#include "tools/preview/scene/scene_walk.h"
#include "tools/preview/scene/scene_words.h"

namespace preview {

namespace {

// What the filter uses for an argument left out (the wind's: kDefaultWindSpread
// and kDefaultWindFall).
constexpr int32_t kNamedMaskOpacity = 255;  // a named mask hides wholly (stored as 256)
constexpr int32_t kFullOpacity = 256;       // a flake shows its image's own alpha

std::string VariableKey(SceneArgKind kind, const std::string& name) {
  return (kind == SceneArgKind::NumberRef ? "&" : "$") + name;
}

std::string JoinLines(const std::vector<int>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += i + 1 == lines.size() ? " and " : ", ";
    joined += std::to_string(lines[i]);
  }
  return joined;
}

// Finds the number values of a scene's snow settings in its lines.
class TunableFinder {
 public:
  TunableFinder(std::string_view text, const Scene& scene)
      : text_(text), lines_(SplitSceneLines(text)), scene_(scene) {}

  void Find(std::vector<TunableSetting>* settings, std::vector<TunableValue>* values,
            std::vector<TunableInsertion>* insertions) {
    settings_ = settings;
    values_ = values;
    insertions_ = insertions;
    CollectVariables();
    // The commands and the steps in the order of their lines, each with the
    // variables as set above it.
    SceneVariables variables(scene_);
    variables_ = &variables;
    for (const Step& step : scene_.steps) {
      line_ = step.line;
      if (const auto* set = std::get_if<SetVariableStep>(&step.body)) {
        variables.Set(*set);
      } else if (const auto* command = std::get_if<CommandStep>(&step.body)) {
        const std::optional<int32_t> number = variables.Number(command->command);
        if (!number) continue;
        command_ = command;
        args_ = &command->args;
        switch (*number) {
          case CommandAddFlakeGroup: FlakeGroup(); break;
          case CommandSetWind: Wind(); break;
          case CommandSetLayerClip: Clips(); break;
          case CommandSetLayerRegion: Region(); break;
          case CommandShowLayers: Shown(); break;
          case CommandBindMirrorSurface: Mirror(); break;
          default: break;
        }
      } else if (std::holds_alternative<WaitStep>(step.body)) {
        Wait();
      } else if (std::holds_alternative<DrawImageStep>(step.body)) {
        Position(TunableCommand::Draw, "draw", 2, TunableKind::DrawX, TunableKind::DrawY);
      } else if (std::holds_alternative<FillRectStep>(step.body)) {
        Position(TunableCommand::Fill, "fill", 1, TunableKind::FillX, TunableKind::FillY);
      }
    }
    NameOtherUses();
  }

 private:
  struct SetLine {
    int line = 0;
    SourceSpan value;
  };

  // Where a value left out after the token at span goes: right after it.
  static SourceSpan After(const SourceSpan& span) {
    SourceSpan after = span;
    after.column += span.length;
    after.offset += static_cast<size_t>(span.length);
    after.length = 0;
    return after;
  }

  // The set lines of every number variable, and every argument that uses
  // one (command numbers too).
  void CollectVariables() {
    for (const Step& step : scene_.steps) {
      if (const auto* set = std::get_if<SetVariableStep>(&step.body)) {
        if (set->kind != SceneArgKind::StringVar)
          sets_[VariableKey(set->kind, set->name)].push_back(SetLine{step.line, SpanOf(lines_, set->value)});
        continue;
      }
      const auto* command = std::get_if<CommandStep>(&step.body);
      if (command == nullptr) {
        // A step's numbers may be variables too ($screenWidth in a fill).
        for (const Token& token : StepTokens(step.line))
          if (token.kind == TokenKind::Variable && token.sigil == '$') uses_["$" + token.text].push_back(step.line);
        continue;
      }
      auto use = [&](const SceneArg& arg) {
        if (arg.kind == SceneArgKind::NumberVar || arg.kind == SceneArgKind::NumberRef)
          uses_[VariableKey(arg.kind, arg.text)].push_back(step.line);
      };
      use(command->command);
      for (const SceneArg& arg : command->args) use(arg);
    }
  }

  // The tokens of a step's line (the parser has read it, so it splits).
  std::vector<Token> StepTokens(int line) const {
    if (line < 1 || static_cast<size_t>(line) > lines_.size()) return {};
    return TokenizeLine(LineBytes(text_, lines_[static_cast<size_t>(line) - 1])).tokens;
  }

  // A step's number token as the argument it would be in a command.
  static SceneArg StepArg(const Token& token, int line) {
    SceneArg arg;
    arg.kind = token.kind == TokenKind::Variable ? SceneArgKind::NumberVar : SceneArgKind::Number;
    arg.number = static_cast<int32_t>(token.number);
    arg.text = token.text;
    arg.pos = SourcePos{line, token.column, static_cast<int>(token.spelling.size())};
    return arg;
  }

  bool IsNumberToken(const std::vector<Token>& tokens, size_t index) const {
    return index < tokens.size() && (tokens[index].kind == TokenKind::Number ||
                                     (tokens[index].kind == TokenKind::Variable && tokens[index].sigil == '$'));
  }

  // wait N UNIT: N as written, in its unit.
  void Wait() {
    const std::vector<Token> tokens = StepTokens(line_);
    if (!IsNumberToken(tokens, 1) || tokens.size() < 3) return;
    const WaitUnitWord* unit = FindWaitUnit(tokens[2].text);
    if (unit == nullptr) return;
    TunableSetting& setting = NewSetting(TunableCommand::Wait, -1, "wait on line " + std::to_string(line_));
    // The parser's bound is 10,000,000 ms for one wait.
    const int32_t most = unit->milliseconds == 0 ? 2000 : std::max<int32_t>(1, 20'000 / unit->milliseconds);
    AddArg(setting, StepArg(tokens[1], line_), TunableKind::WaitLength, -1, 0, most);
    values_->back().unit = std::string(tokens[2].text);
  }

  // draw "FILE" X Y, fill X Y ...: the top left at first, first + 1.
  void Position(TunableCommand command, const char* word, size_t first, TunableKind x, TunableKind y) {
    const std::vector<Token> tokens = StepTokens(line_);
    if (!IsNumberToken(tokens, first) || !IsNumberToken(tokens, first + 1)) return;
    TunableSetting& setting = NewSetting(command, -1, std::string(word) + " on line " + std::to_string(line_));
    AddArg(setting, StepArg(tokens[first], line_), x, -1, -Width(), Width());
    AddArg(setting, StepArg(tokens[first + 1], line_), y, -1, -Height(), Height());
  }

  // BindMirrorSurface SURFACE MODE: the mode bits (see snow/mirror_modes.h).
  void Mirror() {
    if (!IsNumber(1)) return;
    TunableSetting& setting =
        NewSetting(TunableCommand::Mirror, -1, "BindMirrorSurface on line " + std::to_string(line_));
    AddPresent(setting, 1, TunableKind::MirrorMode, -1, 0, 3);
  }

  // Each value written through a variable used more than once names the
  // other uses, which its set line changes too.
  void NameOtherUses() {
    for (size_t i = 0; i < values_->size(); ++i) {
      TunableValue& value = (*values_)[i];
      if (value.variable.empty()) continue;
      std::vector<std::string> others;
      std::set<int> linesNamed{value.line};
      for (size_t j = 0; j < values_->size(); ++j) {
        const TunableValue& other = (*values_)[j];
        if (j == i || other.variable != value.variable) continue;
        others.push_back(DescribeUse(other));
        linesNamed.insert(other.line);
      }
      // Uses that are no value of the panel's (a surface's size, a
      // command's own number).
      for (int line : uses_[value.variable])
        if (linesNamed.insert(line).second) others.push_back("line " + std::to_string(line));
      if (others.empty()) continue;
      value.alsoUsedBy = "also used by ";
      for (size_t k = 0; k < others.size(); ++k)
        value.alsoUsedBy += (k == 0 ? "" : k + 1 == others.size() ? " and " : "; ") + others[k];
    }
  }

  std::optional<int32_t> Resolve(const SceneArg& arg) const { return variables_->Number(arg); }

  bool IsNumber(size_t index) const { return index < args_->size() && Resolve((*args_)[index]).has_value(); }

  std::optional<int> Layer() const {
    if (!IsNumber(0)) return std::nullopt;
    const int32_t layer = *Resolve((*args_)[0]);
    // Layers are compared unsigned against the count, as the filter does.
    if (static_cast<uint32_t>(layer) >= kLayerCount) return std::nullopt;
    return layer;
  }

  TunableSetting& NewSetting(TunableCommand command, int layer, std::string label) {
    TunableSetting setting;
    setting.command = command;
    setting.line = line_;
    setting.layer = layer;
    setting.label = std::move(label);
    settings_->push_back(std::move(setting));
    return settings_->back();
  }

  // The argument at index as a value of the setting.
  void AddPresent(TunableSetting& setting, size_t index, TunableKind kind, int layer, int32_t min, int32_t max) {
    AddArg(setting, (*args_)[index], kind, layer, min, max);
  }

  void AddArg(TunableSetting& setting, const SceneArg& arg, TunableKind kind, int layer, int32_t min, int32_t max) {
    TunableValue value;
    value.kind = kind;
    value.layer = layer;
    value.line = line_;
    value.value = *Resolve(arg);
    value.min = std::min(min, value.value);
    value.max = std::max(max, value.value);
    value.span = SpanOf(lines_, arg.pos);
    value.valueSpan = value.span;
    if (arg.kind != SceneArgKind::Number) {
      const std::string key = VariableKey(arg.kind, arg.text);
      value.variable = key;
      const std::vector<SetLine>& sets = sets_[key];
      std::vector<int> setLines;
      for (const SetLine& set : sets) setLines.push_back(set.line);
      if (arg.kind == SceneArgKind::NumberVar && (arg.text == kScreenWidthVariable || arg.text == kScreenHeightVariable)) {
        value.writable = false;
        value.whyNotWritable = key + " is the screen's size, which the screen line sets for the whole scene";
      } else if (sets.empty()) {
        value.writable = false;
        value.whyNotWritable = key + " has no set line to write it to";
      } else if (sets.size() > 1) {
        value.writable = false;
        value.whyNotWritable = key + " is set on lines " + JoinLines(setLines) + ", so no one line holds this value";
      } else {
        value.valueSpan = sets.front().value;
      }
    }
    values_->push_back(value);
    insertions_->push_back(TunableInsertion{});
    setting.values.push_back(values_->size() - 1);
  }

  // A value left out, which Set writes in after the token at `after`.
  void AddAbsent(TunableSetting& setting, const SourceSpan& after, int group, TunableKind kind, int layer,
                 int32_t value, int32_t min, int32_t max) {
    TunableValue absent;
    absent.kind = kind;
    absent.layer = layer;
    absent.line = line_;
    absent.value = value;
    absent.min = min;
    absent.max = max;
    absent.present = false;
    absent.span = After(after);
    absent.valueSpan = absent.span;
    values_->push_back(absent);
    insertions_->push_back(TunableInsertion{absent.span.offset, group});
    setting.values.push_back(values_->size() - 1);
  }

  SourceSpan ArgSpan(size_t index) const { return SpanOf(lines_, (*args_)[index].pos); }
  SourceSpan CommandSpan() const { return SpanOf(lines_, command_->command.pos); }

  int32_t Width() const { return scene_.screenWidth; }
  int32_t Height() const { return scene_.screenHeight; }

  void FlakeGroup() {
    const auto layer = Layer();
    if (!layer || !IsNumber(1) || !IsNumber(2) || !IsNumber(3)) return;
    TunableSetting& setting = NewSetting(TunableCommand::FlakeGroup, *layer,
                                         "AddFlakeGroup on line " + std::to_string(line_) + ", layer " +
                                             std::to_string(*layer));
    AddPresent(setting, 1, TunableKind::GroupImageSlot, *layer, 0, kFlakeImageSlots - 1);
    AddPresent(setting, 2, TunableKind::GroupCount, *layer, 1, std::min<int32_t>(kMaxGroupFlakes, 5000));
    AddPresent(setting, 3, TunableKind::GroupOpacity, *layer, 0, kFullOpacity);
    if (IsNumber(4))
      AddPresent(setting, 4, TunableKind::GroupFromTop, *layer, 0, 1);
    else if (args_->size() == 4)
      AddAbsent(setting, ArgSpan(3), NextGroup(), TunableKind::GroupFromTop, *layer, 0, 0, 1);
  }

  void Wind() {
    TunableSetting& setting = NewSetting(TunableCommand::Wind, -1, "SetWind on line " + std::to_string(line_));
    if (args_->empty()) {
      // Spread and fall go in together: a spread needs its fall.
      const int group = NextGroup();
      const SourceSpan command = CommandSpan();
      AddAbsent(setting, command, group, TunableKind::WindSpread, -1, kDefaultWindSpread, 0, 20);
      AddAbsent(setting, command, group, TunableKind::WindFall, -1, kDefaultWindFall, 0, 20);
      return;
    }
    if (!IsNumber(0) || !IsNumber(1)) {
      settings_->pop_back();
      return;
    }
    AddPresent(setting, 0, TunableKind::WindSpread, -1, 0, 20);
    AddPresent(setting, 1, TunableKind::WindFall, -1, 0, 20);
  }

  void Clips() {
    for (size_t at = 0; at + 5 <= args_->size(); at += 5) {
      bool numbers = true;
      for (size_t i = at; i < at + 5; ++i) numbers = numbers && IsNumber(i);
      if (!numbers) return;  // the filter stops at the first group it cannot read
      const int32_t layer = *Resolve((*args_)[at]);
      if (static_cast<uint32_t>(layer) >= kLayerCount) return;
      TunableSetting& setting = NewSetting(TunableCommand::Clip, layer,
                                           "SetLayerClip on line " + std::to_string(line_) + ", layer " +
                                               std::to_string(layer));
      AddPresent(setting, at + 1, TunableKind::ClipX, layer, 0, Width());
      AddPresent(setting, at + 2, TunableKind::ClipY, layer, 0, Height());
      AddPresent(setting, at + 3, TunableKind::ClipWidth, layer, 0, Width());
      AddPresent(setting, at + 4, TunableKind::ClipHeight, layer, 0, Height());
    }
  }

  // The forms of SetLayerRegion: layer alone (a default region: nothing to
  // tune, since adding an opacity would make it the opacity-only form),
  // layer and opacity, or layer, name, [x y], [opacity].
  void Region() {
    const auto layer = Layer();
    if (!layer || args_->size() < 2) return;
    const SceneArg& second = (*args_)[1];
    const std::string label = "SetLayerRegion on line " + std::to_string(line_) + ", layer " + std::to_string(*layer);
    if (args_->size() == 2 && IsNumber(1)) {
      TunableSetting& setting = NewSetting(TunableCommand::Region, *layer, label);
      AddPresent(setting, 1, TunableKind::RegionOpacity, *layer, 0, 255);
      return;
    }
    if (second.kind != SceneArgKind::Text && second.kind != SceneArgKind::StringVar) return;
    const size_t after = args_->size() - 2;  // arguments after the name
    TunableSetting& setting = NewSetting(TunableCommand::Region, *layer, label);
    if (after == 0 || after == 1) {
      const int group = NextGroup();
      AddAbsent(setting, ArgSpan(1), group, TunableKind::RegionX, *layer, 0, -Width(), Width());
      AddAbsent(setting, ArgSpan(1), group, TunableKind::RegionY, *layer, 0, -Height(), Height());
      if (after == 1 && IsNumber(2))
        AddPresent(setting, 2, TunableKind::RegionOpacity, *layer, 0, 255);
      else if (after == 0)
        AddAbsent(setting, ArgSpan(1), NextGroup(), TunableKind::RegionOpacity, *layer, kNamedMaskOpacity, 0, 255);
      return;
    }
    if (!IsNumber(2) || !IsNumber(3)) {
      settings_->pop_back();
      return;
    }
    AddPresent(setting, 2, TunableKind::RegionX, *layer, -Width(), Width());
    AddPresent(setting, 3, TunableKind::RegionY, *layer, -Height(), Height());
    if (after == 3 && IsNumber(4))
      AddPresent(setting, 4, TunableKind::RegionOpacity, *layer, 0, 255);
    else if (after == 2)
      AddAbsent(setting, ArgSpan(3), NextGroup(), TunableKind::RegionOpacity, *layer, kNamedMaskOpacity, 0, 255);
    // With two or more arguments after y the filter ignores them all and
    // keeps the opacity of a named mask: nothing there to tune.
  }

  void Shown() {
    TunableSetting& setting = NewSetting(TunableCommand::ShowLayers, -1, "ShowLayers on line " + std::to_string(line_));
    for (size_t at = 0; at + 2 <= args_->size(); at += 2) {
      if (!IsNumber(at) || !IsNumber(at + 1)) break;
      const int32_t layer = *Resolve((*args_)[at]);
      if (static_cast<uint32_t>(layer) >= kLayerCount) break;
      AddPresent(setting, at + 1, TunableKind::LayerShown, layer, 0, 1);
    }
    if (setting.values.empty()) settings_->pop_back();
  }

  int NextGroup() { return nextGroup_++; }

  std::string_view text_;
  std::vector<SceneLine> lines_;
  const Scene& scene_;
  std::vector<TunableSetting>* settings_ = nullptr;
  std::vector<TunableValue>* values_ = nullptr;
  std::vector<TunableInsertion>* insertions_ = nullptr;
  std::map<std::string, std::vector<SetLine>> sets_;
  std::map<std::string, std::vector<int>> uses_;
  // The command on hand, and the variables as set so far at its line.
  int line_ = 0;
  const CommandStep* command_ = nullptr;
  const std::vector<SceneArg>* args_ = nullptr;
  const SceneVariables* variables_ = nullptr;
  int nextGroup_ = 0;
};

}  // namespace

void FindTunables(std::string_view text, const Scene& scene, std::vector<TunableSetting>* settings,
                  std::vector<TunableValue>* values, std::vector<TunableInsertion>* insertions) {
  TunableFinder(text, scene).Find(settings, values, insertions);
}

}  // namespace preview
