// One walk over a scene, shared by everything that reads a scene after the
// parser: the lines of its text by the parser's rule, where each token the
// parser read lies in that text, and the variables as set so far at each
// step, so that a command's numbers and texts read as the filter gets them.
//
//   SplitSceneLines(text)      the lines, one rule for the byte order mark
//                              and the last line
//   SpanOf(lines, pos)         a token's bytes in the whole text
//   SceneVariables             $number, &reference and @text as set so far
//   WalkSteps(scene, visit)    each step with the variables as they stand
//                              at its line
//   WalkCommands(scene, visit) each command with its number and the
//                              variables as they stand at its line
#ifndef SNOW_PREVIEW_SCENE_SCENE_WALK_H
#define SNOW_PREVIEW_SCENE_SCENE_WALK_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/preview/scene/scene.h"

namespace preview {

// One line of a scene's text, as offsets into the whole text. The first
// line starts after a UTF-8 byte order mark; every '\n' ends a line, so a
// text that ends in one has an empty last line, and the last line of a text
// without a final newline ends with the text.
struct SceneLine {
  size_t start = 0;  // its first byte
  size_t end = 0;    // after its last byte, a '\r' before the '\n' left out
  size_t next = 0;   // after its line end: where the next line starts
};

// Every line of the text, line 1 first; never empty (an empty text is one
// empty line).
std::vector<SceneLine> SplitSceneLines(std::string_view text);

// The bytes of the line without its line end.
inline std::string_view LineBytes(std::string_view text, const SceneLine& line) {
  return text.substr(line.start, line.end - line.start);
}

// A run of bytes of the file: 1-based line, 1-based byte column on that
// line (as the parser counts them, after a byte order mark), its length in
// bytes, and where it starts in the whole text (byte order mark included).
struct SourceSpan {
  int line = 0;
  int column = 0;
  int length = 0;
  size_t offset = 0;
};

// Where the token the parser found at pos lies in the text the lines were
// split from.
SourceSpan SpanOf(const std::vector<SceneLine>& lines, const SourcePos& pos);

// The scene's variables as set so far. Number variables and number
// references are apart ($n and &n are two), as in the engine; the screen's
// size is a number variable from the start.
class SceneVariables {
 public:
  SceneVariables(int32_t screenWidth, int32_t screenHeight) { SetScreen(screenWidth, screenHeight); }
  explicit SceneVariables(const Scene& scene) : SceneVariables(scene.screenWidth, scene.screenHeight) {}

  void SetScreen(int32_t width, int32_t height);
  void Set(const SetVariableStep& set);

  // kind: NumberVar, NumberRef or StringVar.
  bool IsSet(SceneArgKind kind, const std::string& name) const;
  // A number written out, or a number variable or reference that is set;
  // nullopt for any other argument.
  std::optional<int32_t> Number(const SceneArg& arg) const;
  // kind: NumberVar or NumberRef; nullopt when not set.
  std::optional<int32_t> Number(SceneArgKind kind, const std::string& name) const;
  // A text written out, or a string variable that is set; nullopt for any
  // other argument.
  std::optional<std::string> Text(const SceneArg& arg) const;

 private:
  std::map<std::string, int32_t> numberVars_;
  std::map<std::string, int32_t> numberRefs_;
  std::map<std::string, std::string> stringVars_;
};

// Calls visit(step, variables) for each step in order, with the variables
// as set by the steps above it (a set step's own change comes after it).
template <typename Visit>
void WalkSteps(const Scene& scene, Visit visit) {
  SceneVariables variables(scene);
  for (const Step& step : scene.steps) {
    visit(step, static_cast<const SceneVariables&>(variables));
    if (const auto* set = std::get_if<SetVariableStep>(&step.body)) variables.Set(*set);
  }
}

// Calls visit(step, command, number, variables) for each command step in
// order, with the variables as set by the steps above it. A command whose
// number is not known (a variable not set: the parser lets none through)
// is passed over.
template <typename Visit>
void WalkCommands(const Scene& scene, Visit visit) {
  WalkSteps(scene, [&](const Step& step, const SceneVariables& variables) {
    const auto* command = std::get_if<CommandStep>(&step.body);
    if (command == nullptr) return;
    const std::optional<int32_t> number = variables.Number(command->command);
    if (number) visit(step, *command, *number, variables);
  });
}

}  // namespace preview

#endif
