#include "tools/preview/check/start_check.h"

#include <algorithm>
#include <cstdio>

#include "snow/filter_timing.h"
#include "snow/flake_life.h"

namespace preview {

namespace {

std::string N(int64_t value) { return std::to_string(value); }

}  // namespace

// A flake waits d frames, d = R mod W, and is first drawn in frame d + 1:
// after F frames those with d from 0 to F - 1 have started, min(F, W) of
// the W delays.
int64_t FlakesNotStarted(int64_t flakes, int32_t width, int64_t framesShown) {
  const int64_t delays = StartDelayDivisor(width);
  if (delays <= 0) return 0;
  const int64_t started = std::clamp<int64_t>(framesShown, 0, delays);
  return (flakes * (delays - started) + delays / 2) / delays;
}

std::string LateStartProblem(int32_t layer, int64_t flakes, int32_t width, int64_t framesShown,
                             const std::string& end) {
  const int64_t delays = StartDelayDivisor(width);
  // Most have started once half the delays have passed.
  const int64_t enough = (delays + 1) / 2;
  if (flakes <= 0 || framesShown >= enough) return "";
  const int64_t more = enough - framesShown;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(more * kFrameIntervalMs) / 1000.0);
  return "most of layer " + N(layer) + "'s " + N(flakes) + " flakes from the top start only after " + end +
         ": wait " + N(more) + " frames (" + seconds + " s) more before the end, or start them on the screen (no "
         "fromTop); about " + N(FlakesNotStarted(flakes, width, framesShown)) + " never start, since each waits 0 to " +
         N(delays - 1) + " frames (one for each pixel of the " + N(width) + " px wide screen) and layer " + N(layer) +
         " runs only " + N(framesShown) + " frames after this line";
}

}  // namespace preview
