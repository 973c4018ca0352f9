// How much the filter holds: the sizes of its tables, as every command
// checks its arguments against them. Shared by the filter and the tools
// that explain a scene's commands, so both refuse the same values.
#ifndef SNOW_FILTER_LIMITS_H
#define SNOW_FILTER_LIMITS_H

#include <cstdint>

// Layers 0 to 15, each with up to 16 flake groups, drawing images from 16
// slots. Layer and slot numbers are compared unsigned against these.
constexpr int kLayerCount = 16;
constexpr int kGroupsPerLayer = 16;
constexpr int kFlakeImageSlots = 16;

// The most flakes one group may hold (32 MiB of flake records).
constexpr int32_t kMaxGroupFlakes = 1 << 20;

#endif
