// A flake's life apart from the wind (snow/wind_steps.h): how long a flake
// spawned from the top waits before it starts, and how it fades near the
// bottom. Shared by the filter, which moves the flakes, and the tools that
// work out when the flakes start and how long they stay in play.
#ifndef SNOW_FLAKE_LIFE_H
#define SNOW_FLAKE_LIFE_H

#include <cstdint>

// A flake spawned from the top waits (R mod this) frames, R a Random value
// taken unsigned, before its first frame: 0 to width - 1, one frame for
// each pixel of the screen's width.
constexpr int32_t StartDelayDivisor(int32_t screenWidth) { return screenWidth; }

// A falling flake whose top edge has reached the lowest quarter of the
// screen loses a random part of its opacity every frame, and starts again
// at the top once its opacity is 0 or less: from this row on...
constexpr int32_t FadeTopRow(int32_t height) { return height - (height >> 2); }
// ...a frame's loss is a Random value, taken unsigned, AND this (0 to 3,
// on average 1.5).
constexpr uint32_t kFadeLossMask = 3;

#endif
