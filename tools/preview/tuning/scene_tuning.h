// The numbers of a scene that shape its snow, found in the scene's own
// lines, and edits of them that keep the rest of the file byte for byte.
//
// The model is the file's text. Every edit replaces the spans of the
// numbers it changes (inserting a token only where an optional argument
// was left out) and parses the new text again, so the scene to play and
// the text to save can never disagree. Undo and redo step through whole
// texts.
#ifndef SNOW_PREVIEW_TUNING_SCENE_TUNING_H
#define SNOW_PREVIEW_TUNING_SCENE_TUNING_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/scene/scene_walk.h"

namespace preview {

// What a tunable number means to the filter.
enum class TunableKind {
  GroupImageSlot,  // AddFlakeGroup: image slot
  GroupCount,      // AddFlakeGroup: flake count
  GroupOpacity,    // AddFlakeGroup: opacity (256: the image's own alpha)
  GroupFromTop,    // AddFlakeGroup: fromTop flag (0 or 1)
  WindSpread,      // SetWind: spread
  WindFall,        // SetWind: fall
  ClipX,           // SetLayerClip: one group's x, y, width, height
  ClipY,
  ClipWidth,
  ClipHeight,
  RegionX,         // SetLayerRegion: the mask's position
  RegionY,
  RegionOpacity,   // SetLayerRegion: opacity, 0 to 255
  LayerShown,      // ShowLayers: one pair's shown flag (0 or 1)
  WaitLength,      // wait N frames / ms / s: N in the unit written
  DrawX,           // draw "FILE" X Y: the picture's top left
  DrawY,
  FillX,           // fill X Y ...: the rectangle's top left
  FillY,
  MirrorMode,      // BindMirrorSurface: the mode bits, 0 to 3
};

// "count", "opacity", "clip x", ...
const char* TunableKindName(TunableKind kind);

struct TunableValue;
// The value as a panel names it: "layer 3 shown", "wait (frames)", "count".
std::string ValueLabel(const TunableValue& value);
// The value as another use of its variable names it: "layer 2's clip x,
// line 14", "wait (frames), line 30".
std::string DescribeUse(const TunableValue& value);

struct TunableValue {
  TunableKind kind = TunableKind::GroupCount;
  int layer = -1;        // the layer it applies to; -1: none (the wind)
  int line = 0;          // the command's line
  int32_t value = 0;     // the value the filter gets
  int32_t min = 0;       // a sensible range for a slider; Set accepts any
  int32_t max = 0;       // 32-bit value
  // Where the argument is written on the command's line. present is false
  // for an optional argument that was left out (fromTop, SetWind's pair,
  // a mask's position or opacity): then span is where it would go (length
  // 0) and value is what the filter uses without it.
  bool present = true;
  SourceSpan span;
  // "$count" or "&opacity" when the argument is a variable; then valueSpan
  // is the number on its set line.
  std::string variable;
  // Whether Set can write this value back, and if not, why not ("$count is
  // set on lines 4 and 9", "$w is the screen's size ...").
  bool writable = true;
  std::string whyNotWritable;
  // Where else the variable is used, which its set line changes too ("also
  // used by layer 2's clip x, line 14"); empty when it is used once.
  std::string alsoUsedBy;
  // A wait's unit as written ("frames", "ms", "s", ...); empty otherwise.
  std::string unit;
  SourceSpan valueSpan;  // the span Set rewrites: span, or the set line's number
};

// How an optional argument that was left out is written in: the values of
// one insertion go in together, in order (SetWind's spread needs its fall,
// a mask's x its y), at the same place.
struct TunableInsertion {
  size_t offset = 0;  // in the text, where " VALUE ..." goes
  int group = -1;     // values with the same group go in together; -1: present
};

enum class TunableCommand { FlakeGroup, Wind, Clip, Region, ShowLayers, Wait, Draw, Fill, Mirror };

// One command line of the scene with its tunable numbers.
struct TunableSetting {
  TunableCommand command = TunableCommand::FlakeGroup;
  int line = 0;
  int layer = -1;        // the layer it belongs to; -1: none (SetWind, ShowLayers, the steps)
  std::string label;     // "AddFlakeGroup 2 (layer 2, slot 1)", for a panel
  std::vector<size_t> values;  // indices into SceneTuning::Values()
};

// A change of one value: its index in Values() and the new number.
struct TuningChange {
  size_t value = 0;
  int32_t number = 0;
};

// The first line (1-based) on which the two texts differ, a line that one
// of them lacks included; 0 when they are the same.
int FirstChangedLine(std::string_view before, std::string_view after);

class SceneTuning {
 public:
  // Parses the text; the error (error may be null) when it is no scene.
  // fileName is for messages and is kept in the scenes the model makes.
  static std::optional<SceneTuning> FromText(std::string text, const std::string& fileName, SceneError* error);

  const std::string& Text() const { return text_; }
  const Scene& CurrentScene() const { return scene_; }
  const std::vector<TunableSetting>& Settings() const { return settings_; }
  const std::vector<TunableValue>& Values() const { return values_; }
  // The settings of a layer, or with -1 those of none (the wind, ShowLayers,
  // the waits, drawings and the mirror), in the order of their lines.
  std::vector<size_t> SettingsOfLayer(int layer) const;

  // Applies the changes as one edit (a dragged rectangle changes four
  // numbers at once). False, with the reason, when a value cannot be
  // written back or the edited text would not parse; nothing changes then.
  // Indices refer to Values() as they were before the call; after it the
  // values are found again in the new text, in the same order.
  bool Set(const std::vector<TuningChange>& changes, std::string* why);
  bool Set(size_t value, int32_t number, std::string* why) { return Set({{value, number}}, why); }

  // Replaces the whole text as one edit (presets do this). False with the
  // parse error when it is no scene.
  bool ReplaceText(std::string text, std::string* why);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo();
  bool Redo();

  // Counts every edit, undo and redo: a cheap test for "has it changed".
  uint64_t Revision() const { return revision_; }
  // The text last saved or read, and whether the current text differs.
  const std::string& SavedText() const { return savedText_; }
  bool Modified() const { return text_ != savedText_; }
  void MarkSaved();

  // The value as the text last saved or read has it: the value found there
  // on the same line, of the same kind and layer, in the same place among
  // those; nullopt where that text has no such value (a line added since).
  std::optional<int32_t> SavedValue(size_t value) const;
  bool ChangedSinceSaved(size_t value) const;
  // Puts the value back to its saved number, as one edit.
  bool PutBack(size_t value, std::string* why);

 private:
  SceneTuning() = default;
  // Makes text the current text; false (and nothing changes) when it does
  // not parse.
  bool Adopt(std::string text, std::string* why);
  // Makes text, which parsed as scene, the current text.
  void Take(std::string text, Scene scene);
  // Takes the last text of from, and keeps the one it replaces on to.
  bool StepTo(std::vector<std::string>* from, std::vector<std::string>* to);

  std::string fileName_;
  std::string text_;
  std::string savedText_;
  Scene scene_;
  std::vector<TunableSetting> settings_;
  std::vector<TunableValue> values_;
  std::vector<TunableInsertion> insertions_;  // parallel to values_
  std::vector<std::string> undo_;
  std::vector<std::string> redo_;
  uint64_t revision_ = 0;
  // The values of the saved text, found once for each save or read.
  std::vector<TunableValue> savedValues_;
};

}  // namespace preview

#endif
