// What a SetWind spread and fall do to the flakes spawned after them, in
// the filter's own arithmetic (snow/wind_steps.h): which steps a spread and
// a fall can give, and how many of them stay on the screen.
#ifndef SNOW_PREVIEW_CHECK_WIND_CHECK_H
#define SNOW_PREVIEW_CHECK_WIND_CHECK_H

#include <cstdint>
#include <string>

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

}  // namespace preview

#endif
