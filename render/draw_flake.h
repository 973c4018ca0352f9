// Blending one flake into the overlay.
#ifndef SNOW_RENDER_DRAW_FLAKE_H
#define SNOW_RENDER_DRAW_FLAKE_H

#include <cstdint>

// Draws the image of the group's flake slot in white at (x, y), cut to the
// clip rectangle (right and bottom exclusive) and to the screen, skipping
// excluded pixels and fading through the shown layers in front.
void DrawFlake(int32_t layer, int32_t group, int32_t x, int32_t y, int32_t width,
               int32_t height, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
               int32_t clipBottom, int32_t opacity);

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

// One fading step by a layer in front with mask byte m.
inline int32_t FadeByLayer(int32_t a, uint32_t m, int32_t regionOpacity) {
  const uint32_t factor = (m * static_cast<uint32_t>(regionOpacity)) ^ 0xFF00u;
  return static_cast<int32_t>((factor * static_cast<uint32_t>(a)) >> 16);
}

#endif
