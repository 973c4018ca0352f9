// The flake blend written the plain way, as the reference that DrawFlake
// is timed against: the same clipping, coverage test and fades, and the
// blend towards white one byte at a time,
//   b' = 255 - ((255 - b) * (255 - a) >> 8).
#ifndef SNOW_BENCH_PER_BYTE_FLAKE_H
#define SNOW_BENCH_PER_BYTE_FLAKE_H

#include <cstdint>

namespace snowbench {

// Same arguments and same records as DrawFlake. The clip rectangle must lie
// on the screen.
void PerByteDrawFlake(int32_t layer, int32_t group, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
                      int32_t clipBottom, int32_t opacity);

}  // namespace snowbench

#endif
