// Flakes spawned from the top wait before they start, up to one frame for
// each pixel of the screen's width; a layer whose scene ends (or that is
// stopped or hidden for good) before most of them have started shows far
// less snow than it holds.
#ifndef SNOW_PREVIEW_CHECK_START_CHECK_H
#define SNOW_PREVIEW_CHECK_START_CHECK_H

#include <cstdint>
#include <string>

namespace preview {

// How many of `flakes` spawned from the top, on a screen `width` pixels
// wide, have not started after `framesShown` frames of their layer, on
// average.
int64_t FlakesNotStarted(int64_t flakes, int32_t width, int64_t framesShown);

// What the author is told when most of a layer's flakes from the top have
// not started by `end` ("the scene ends", "StopSnow on line 9 empties the
// layers"); empty when most have.
std::string LateStartProblem(int32_t layer, int64_t flakes, int32_t width, int64_t framesShown,
                             const std::string& end);

}  // namespace preview

#endif
