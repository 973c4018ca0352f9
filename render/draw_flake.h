// Blending one flake into the overlay.
#ifndef SNOW_RENDER_DRAW_FLAKE_H
#define SNOW_RENDER_DRAW_FLAKE_H

#include <cstdint>

#include "snow/flake_blend.h"

// Draws the image of the group's flake slot in white at (x, y), cut to the
// clip rectangle (right and bottom exclusive) and to the screen, skipping
// excluded pixels and fading through the shown layers in front.
void DrawFlake(int32_t layer, int32_t group, int32_t x, int32_t y, int32_t width,
               int32_t height, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
               int32_t clipBottom, int32_t opacity);

// A flake's rectangle after DrawFlake's cuts: on the screen, not empty,
// alpha the byte of its top left pixel in an image alphaPitch wide.
struct CutFlake {
  const uint8_t* alpha;
  int32_t x, y, width, height;
  int32_t alphaPitch;
};

// How a cut flake reaches the overlay's pixels: in the frame, gathered and
// drawn in bands of rows (render/flake_bands), each with the step without a
// map where the coverage summary shows that no word under it matters; or,
// as before those existed, each flake whole when it is cut, always through
// the map. Both give the same bytes; tests and benchmarks may force the
// second.
enum class Compositing {
  InBands,
  FlakeByFlake,
};
extern Compositing gCompositing;

// Blends the cut flake of the layer with the kernel for its opacity and
// the layers in front.
void DrawCutFlake(int32_t layer, const CutFlake& cut, int32_t opacity);

// One fading step by a layer in front with mask byte m.
inline int32_t FadeByLayer(int32_t a, uint32_t m, int32_t regionOpacity) {
  const uint32_t factor = (m * static_cast<uint32_t>(regionOpacity)) ^ 0xFF00u;
  return static_cast<int32_t>((factor * static_cast<uint32_t>(a)) >> 16);
}

#endif
