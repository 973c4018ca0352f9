#include "render/draw_flake.h"

#include "plugin/filter_state.h"

namespace {

int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace

void DrawFlake(int32_t layer, int32_t group, int32_t x, int32_t y, int32_t width,
               int32_t height, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
               int32_t clipBottom, int32_t opacity) {
  const FilterState& s = *gState;
  if (s.overlayBits == nullptr) return;
  const FlakeImage& image = gFlakeImages[gLayers[layer].groupImage[group] & (kFlakeImageSlots - 1)];
  // An emptied slot keeps its size but has no alpha bytes to draw.
  if (image.alpha == nullptr) return;

  // The clip rectangle may reach beyond the screen; it is cut to the screen
  // here, so nothing outside the overlay or the map is touched.
  const int64_t left = Max64(clipLeft, 0);
  const int64_t top = Max64(clipTop, 0);
  const int64_t right = Min64(clipRight, s.width);
  const int64_t bottom = Min64(clipBottom, s.height);

  int64_t px0 = x, py0 = y, w = width, h = height;
  const uint8_t* alphaStart = image.alpha;
  if (px0 < left) {
    const int64_t d = left - px0;
    w -= d;
    if (w <= 0) return;
    alphaStart += d;
    px0 = left;
  }
  if (py0 < top) {
    const int64_t d = top - py0;
    h -= d;
    if (h <= 0) return;
    alphaStart += d * image.width;
    py0 = top;
  }
  if (px0 + w >= right) {
    w = right - px0;
    if (w <= 0) return;
  }
  if (py0 + h >= bottom) {
    h = bottom - py0;
    if (h <= 0) return;
  }
  // Never read past the image, whatever size the caller asked for.
  const int64_t alphaOffset = alphaStart - image.alpha;
  const int64_t imageBytes = static_cast<int64_t>(image.width) * image.height;
  if (image.width <= 0 || alphaOffset >= imageBytes) return;
  const int64_t colsLeft = image.width - alphaOffset % image.width;
  const int64_t rowsLeft = image.height - alphaOffset / image.width;
  w = Min64(w, colsLeft);
  h = Min64(h, rowsLeft);
  if (w <= 0 || h <= 0) return;

  const uint32_t inFront = s.shownLayers & ~((2u << layer) - 1u);
  const uint32_t* coverage = s.coverage;
  // Per row, the offset that turns an overlay column into the index of the
  // mask byte of each layer in front, so the inner loop only adds.
  int64_t maskRowOffset[kLayerCount] = {};
  for (int64_t r = 0; r < h; ++r) {
    const int64_t py = py0 + r;
    for (uint32_t layers = inFront; layers != 0; layers &= layers - 1u) {
      const int m = __builtin_ctz(layers);
      const SnowLayer& cover = gLayers[m];
      maskRowOffset[m] = (py - cover.regionY) * cover.regionWidth - cover.regionX;
    }
    uint8_t* pixel = s.overlayBits + py * s.overlayPitch + 3 * px0;
    const uint8_t* alphaRow = alphaStart + r * image.width;
    const uint32_t* coverageRow = coverage != nullptr ? coverage + py * s.width + px0 : nullptr;
    for (int64_t c = 0; c < w; ++c, pixel += 3) {
      const uint32_t word = coverageRow != nullptr ? coverageRow[c] : 0u;
      if (word & kCoverageExcluded) continue;
      int32_t a = static_cast<int32_t>(static_cast<uint32_t>(alphaRow[c]) * static_cast<uint32_t>(opacity)) >> 8;
      // The bits of shown layers in front, lowest first: each fades a.
      for (uint32_t front = word & inFront; front != 0; front &= front - 1u) {
        const int m = __builtin_ctz(front);
        const SnowLayer& cover = gLayers[m];
        if (cover.regionMask == nullptr) continue;
        const uint8_t maskByte = cover.regionMask[maskRowOffset[m] + px0 + c];
        a = FadeByLayer(a, maskByte, cover.regionOpacity);
      }
      const uint32_t v = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
      const uint32_t out = BlendTowardsWhite(v, a);
      pixel[0] = static_cast<uint8_t>(out);
      pixel[1] = static_cast<uint8_t>(out >> 8);
      pixel[2] = static_cast<uint8_t>(out >> 16);
    }
  }
}
