// The scene's own words: those that begin a step and the units of a wait,
// and what a line that begins with no known word is told.
#ifndef SNOW_PREVIEW_SCENE_SCENE_WORDS_H
#define SNOW_PREVIEW_SCENE_SCENE_WORDS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/preview/scene/scene_tokens.h"

namespace preview {

// "screen", "wait", "draw", ...: the words that begin a line that is no
// filter command.
bool IsStepWord(std::string_view word);

// A unit a wait may be written in, and how many milliseconds one is (0: a
// frame, which stays a frame).
struct WaitUnitWord {
  std::string_view word;
  int32_t milliseconds;
};
// Null for a word that is no unit.
const WaitUnitWord* FindWaitUnit(std::string_view word);

// "expected a step (...), a command name (...) or a command number, found
// ...", with the nearest known word when the token is a slip of the keys.
std::string NotAStep(const Token& first);

}  // namespace preview

#endif
