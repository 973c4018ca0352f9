// Reading a scene file into a Scene. Parsing stops at the first fault and
// says where it is (file, line, column) and what was expected there.
#ifndef SNOW_PREVIEW_SCENE_SCENE_PARSER_H
#define SNOW_PREVIEW_SCENE_SCENE_PARSER_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/preview/scene/scene.h"

namespace preview {

// Scene files larger than this are refused unread.
constexpr size_t kMaxSceneFileSize = size_t{4} << 20;

struct SceneError {
  std::string file;
  int line = 0;    // 0: the fault is not on a line (the file cannot be read)
  int column = 0;  // 0: the fault is the whole line
  std::string message;
};

// "file:line:column: error: message", or "file: error: message".
std::string FormatSceneError(const SceneError& error);

struct ParseOutcome {
  std::optional<Scene> scene;
  std::optional<SceneError> error;  // set exactly when scene is not
};

ParseOutcome ParseScene(std::string_view text, const std::string& fileName);
// The scene file's bytes (at most kMaxSceneFileSize), or why not.
std::optional<SceneError> ReadSceneFile(const std::string& path, std::string* text);
ParseOutcome LoadSceneFile(const std::string& path);

// The text of a scene file for an editor, with the same cap; nullopt with
// the reason ("cannot open PATH: ...", "cannot read PATH: ...", or the
// parser's own word for a scene that is too large).
std::optional<std::string> ReadSceneText(const std::string& path, std::string* error);

}  // namespace preview

#endif
