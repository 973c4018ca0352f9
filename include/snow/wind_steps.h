// The wind: the steps a flake takes each frame, drawn when it spawns from
// the wind's spread and fall speed. Shared by the filter, which draws them,
// and the tools that tell a scene's author what a SetWind will do.
//
// With R a Random value taken unsigned, a flake's sideways step is
// (R mod spread) - spread / 2 (no step for a spread of 0) and its fall step
// (R mod speed) + speed / 2, where speed = fall + 1 and both divisors are
// taken unsigned; halves shift right with the sign, and every sum wraps at
// 32 bits. A negative spread or speed therefore gives steps from almost the
// whole 32-bit range.
#ifndef SNOW_WIND_STEPS_H
#define SNOW_WIND_STEPS_H

#include <cstdint>

// The fall speed of a script's fall value.
constexpr int32_t FallSpeedOf(int32_t fall) { return static_cast<int32_t>(static_cast<uint32_t>(fall) + 1u); }

// The wind a new filter starts with, and SetWind without arguments or a
// stop goes back to: spread 3, a script's fall of 1 (fall speed 2).
constexpr int32_t kDefaultWindSpread = 3;
constexpr int32_t kDefaultWindFall = 1;
constexpr int32_t kDefaultFallSpeed = FallSpeedOf(kDefaultWindFall);

// The fall that SetWind refuses: its fall speed 0 would divide every spawn.
constexpr int32_t kRefusedWindFall = -1;

// What is added to the remainder of R mod the divisor.
constexpr int32_t SidewaysStepOffset(int32_t spread) { return -(spread >> 1); }
constexpr int32_t FallStepOffset(int32_t speed) { return speed >> 1; }

// A step: the remainder plus its offset, wrapped at 32 bits.
constexpr int32_t WindStep(int32_t remainder, int32_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(remainder) + static_cast<uint32_t>(offset));
}

#endif
