// One flake's rectangle, cut to its clip and ready to blend: what a
// compositing kernel is handed. Plain data only, so that the kernels built
// for other instruction sets share nothing but this record with the rest
// of the filter.
#ifndef SNOW_RENDER_FLAKE_ROWS_H
#define SNOW_RENDER_FLAKE_ROWS_H

#include <cstdint>

#include "plugin/filter_state.h"

struct FlakeRows {
  uint8_t* pixels;           // overlay pixel of the rectangle's top left
  const uint8_t* alpha;      // alpha byte of that pixel
  // Its coverage word, or null: every pixel of the rectangle is faded by
  // every layer of front below and none is excluded, as if each word held
  // exactly those bits.
  const uint32_t* coverage;
  int32_t pixelPitch;        // bytes from one overlay row to the next
  int32_t alphaPitch;        // the image's width
  int32_t coveragePitch;     // the screen's width
  int32_t width;             // pixels, at least 1
  int32_t height;            // rows, at least 1
  int32_t opacity;
  // Bit m: layer m is shown in front of the flake and has a mask. Only
  // the entries of these layers below are filled.
  uint32_t front;
  const uint8_t* frontMask[kLayerCount];
  // Index in frontMask[m] of the byte under the rectangle's top left pixel
  // (it may lie outside the mask: only bytes under pixels whose coverage
  // word has bit m are read), and the mask's row length.
  int64_t frontMaskIndex[kLayerCount];
  int32_t frontMaskPitch[kLayerCount];
  int32_t frontOpacity[kLayerCount];
};

typedef void (*FlakeKernel)(const FlakeRows& rows);

#endif
