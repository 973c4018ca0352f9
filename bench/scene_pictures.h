// The pictures that the benchmark scenes are built from: flake images and
// region masks as alpha bytes (width x height, rows without padding).
#ifndef SNOW_BENCH_SCENE_PICTURES_H
#define SNOW_BENCH_SCENE_PICTURES_H

#include <cstdint>
#include <vector>

namespace snowbench {

// A soft round flake size x size: an opaque core, a linear fall-off to the
// rim and transparent corners.
std::vector<uint8_t> SoftFlake(int32_t size);

// A mask that is nowhere 0, so that it covers every pixel of its
// rectangle: smooth waves between about 16 and 240.
std::vector<uint8_t> WavyMask(int32_t width, int32_t height, int32_t phase);

// A soft ellipse filling its rectangle: 255 inside, a soft edge, 0 in the
// corners, like a foreground object that snow falls behind.
std::vector<uint8_t> SoftEllipseMask(int32_t width, int32_t height);

// The flake image sizes of the scenes, one image slot each (slot = index).
constexpr int32_t kFlakeSizes[] = {8, 16, 24, 32};
constexpr int32_t kFlakeSizeCount = 4;

}  // namespace snowbench

#endif
