// What a SetWind spread and fall do to the flakes spawned after them, in
// the filter's own arithmetic (snow/wind_steps.h): which steps a spread and
// a fall can give, and how many of them stay on the screen.
#ifndef SNOW_PREVIEW_CHECK_WIND_CHECK_H
#define SNOW_PREVIEW_CHECK_WIND_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

// Below this share of spawns whose steps both stay under the screen's
// size, next to no flake is ever seen.
constexpr double kWindVisibleShare = 1.0 / 1000;

// The share of spawns whose sideways step lies within -(width - 1) to
// width - 1, and of those whose fall step lies within 1 to height - 1.
double SidewaysStepsWithin(int32_t spread, int32_t width);
double FallStepsWithin(int32_t fall, int32_t height);

// Why flakes spawned with this wind are not seen falling, with what the
// values do and what range gives falling snow; empty when they fall.
// fall is the value the script gives (not kRefusedWindFall, which the
// filter refuses).
std::string WindProblem(int32_t spread, int32_t fall, int32_t width, int32_t height);

// Where a group's flakes are under a wind, on average over the frames once
// every flake has started again at the top under it: the share of the
// group's flakes drawn on the screen, the share drawn with their top edge
// in the screen's lower half, and the frames a flake stays in play from
// one start at the top to the next. Worked out from the filter's own
// steps, starts and fading (the model: docs/decisions.md, "How much of a
// group a wind keeps on the screen"), for a wind that WindProblem passes
// (a spread of 0 or more and a fall of 1 or more; any other gives none)
// and a flake narrower than the screen.
struct WindCover {
  double onScreen = 0;
  double lowerHalf = 0;
  double framesInPlay = 0;
};
WindCover ExpectedCover(int32_t spread, int32_t fall, int32_t width, int32_t height, int32_t flakeWidth,
                        int32_t flakeHeight, int32_t opacity);

// Whether a group keeps under the wind less than half of what the default
// wind keeps of it, on the screen or in its lower half.
bool KeepsUnderHalf(const WindCover& wind, const WindCover& byDefault);

// A group as a wind meets it.
struct GroupUnderWind {
  int32_t layer = 0;
  int group = 1;  // counted from 1 within its layer
  int line = 0;   // its AddFlakeGroup
  int64_t flakes = 0;
  int32_t flakeWidth = 0, flakeHeight = 0, opacity = 0;
};

// What the author is told when the wind keeps less than half of what the
// default wind keeps of some of these groups (on the screen or in its
// lower half): how many of each such group's flakes it keeps, on average,
// against how many, and a spread that keeps half; empty when every group
// keeps half. For a wind that WindProblem passes.
std::string WindCoverProblem(int32_t spread, int32_t fall, int32_t width, int32_t height,
                             const std::vector<GroupUnderWind>& groups);

}  // namespace preview

#endif
