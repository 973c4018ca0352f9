// The scene's snow lines before its first StartSnow, read with their
// numbers as the filter gets them, and edits of the scene's text by byte
// ranges: what presets and the panel's added and removed lines share, so
// that both write lines where they belong and keep every other byte.
#ifndef SNOW_PREVIEW_TUNING_SNOW_LINES_H
#define SNOW_PREVIEW_TUNING_SNOW_LINES_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/scene_walk.h"

namespace preview {

// A number a line is given, and how: "$screenWidth" where the screen's
// size is written so, else in decimal.
struct WrittenNumber {
  int32_t number = 0;
  std::string spelling;
};

inline std::string Spelled(const WrittenNumber& value) {
  return value.spelling.empty() ? std::to_string(value.number) : value.spelling;
}

// A command of the scene before its first StartSnow, with its arguments'
// numbers as the filter reads them there.
struct SceneCommand {
  int line = 0;
  const CommandStep* step = nullptr;
  std::vector<std::optional<int32_t>> numbers;
};

// One SetLayerClip clip of the scene: the command, and where its five
// arguments start.
struct SceneClip {
  size_t command = 0;
  size_t firstArg = 0;
};

struct SceneSnow {
  int startLine = 0;
  std::vector<SceneCommand> commands;
  std::vector<size_t> winds, shows;                   // indexes into commands
  std::map<int32_t, std::vector<SceneClip>> clips;    // by layer
  std::map<int32_t, std::vector<size_t>> groups;      // by layer
  std::map<std::string, std::pair<int32_t, int>> loadedImages;  // name: slot and line, before StartSnow
  std::set<int32_t> usedSlots;                        // slots that any line loads
  std::set<int32_t> regionLayers;
  bool screenVariablesSet = false;                    // a set line gives $screenWidth or $screenHeight
};

SceneSnow ReadSceneSnow(const Scene& scene);

// The text's line end: CRLF where it has one, else LF.
std::string LineEnding(const std::string& text);

// Edits of the scene's text as byte ranges of the text as it is, made all
// at once at the end.
class TextEdits {
 public:
  explicit TextEdits(const std::string& text) : text_(text), lines_(SplitSceneLines(text)) {}

  const std::vector<SceneLine>& Lines() const { return lines_; }
  size_t LineStart(int line) const { return lines_[static_cast<size_t>(line - 1)].start; }
  size_t TokenStart(const SceneArg& arg) const { return SpanOf(lines_, arg.pos).offset; }
  size_t TokenEnd(const SceneArg& arg) const { return TokenStart(arg) + static_cast<size_t>(arg.pos.length); }

  void Replace(size_t start, size_t end, std::string with) { edits_.push_back({start, end, std::move(with)}); }
  void RemoveLine(int line) {
    const SceneLine& bytes = lines_[static_cast<size_t>(line - 1)];
    Replace(bytes.start, bytes.next, "");
  }

  // Gives the arguments from..from+old.size() of the command the values:
  // a token that reads as its value already stays as written, others are
  // replaced; values beyond the old ones go in after them, old ones beyond
  // the values go.
  void Rewrite(const SceneCommand& command, size_t from, size_t count, const std::vector<WrittenNumber>& values) {
    const std::vector<SceneArg>& args = command.step->args;
    auto endBefore = [&](size_t i) { return i == 0 ? TokenEnd(command.step->command) : TokenEnd(args[i - 1]); };
    for (size_t i = 0; i < std::min(count, values.size()); ++i)
      if (command.numbers[from + i] != values[i].number)
        Replace(TokenStart(args[from + i]), TokenEnd(args[from + i]), Spelled(values[i]));
    if (values.size() > count) {
      std::string added;
      for (size_t i = count; i < values.size(); ++i) added += " " + Spelled(values[i]);
      const size_t at = endBefore(from + count);
      Replace(at, at, added);
    } else if (count > values.size()) {
      Replace(endBefore(from + values.size()), TokenEnd(args[from + count - 1]), "");
    }
  }

  std::string Result() const {
    std::vector<Edit> edits = edits_;
    // From the end back, so that earlier offsets hold; at one offset a
    // removal before an insertion, which then stands in its place.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
      return a.start != b.start ? a.start > b.start : a.end > b.end;
    });
    std::string result = text_;
    for (const Edit& edit : edits) result.replace(edit.start, edit.end - edit.start, edit.text);
    return result;
  }

 private:
  struct Edit {
    size_t start, end;
    std::string text;
  };
  const std::string& text_;
  std::vector<SceneLine> lines_;
  std::vector<Edit> edits_;
};

// The layers shown: in the scene's ShowLayers lines before StartSnow (the
// last one takes those it does not name), else on a line of their own just
// before StartSnow, once the filter holds flakes.
void ShowLayersBeforeStart(const std::set<int32_t>& layers, const SceneSnow& snow, TextEdits* edits,
                           const std::string& eol);

}  // namespace preview

#endif
