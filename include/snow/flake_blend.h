// How a flake's pixel is blended into the picture: towards white by the
// flake's alpha. Shared by the filter's drawing and the tools that explain
// what an opacity does to the picture.
#ifndef SNOW_FLAKE_BLEND_H
#define SNOW_FLAKE_BLEND_H

#include <cstdint>

// The blend of one pixel towards white by a, in the packed form that
// treats the three bytes of v (first byte lowest) together; exact for any a.
inline uint32_t BlendTowardsWhite(uint32_t v, int32_t a) {
  const uint32_t i = v ^ 0xFFFFFFu;
  const uint32_t k = static_cast<uint32_t>(a) ^ 0xFFu;
  const uint32_t r = (i & 0xFF0000u) * k;
  const uint32_t g = (i & 0xFF00u) * k;
  uint32_t t = (r & 0xFF00FFFFu) | g;
  const uint32_t bl = (i & 0xFFu) * k;
  t = (t & 0xFFFF00FFu) | bl;
  return (~t) >> 8;
}

#endif
