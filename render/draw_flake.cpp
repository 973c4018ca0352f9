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
  // The masks and strengths of the layers in front, copied out of the
  // layer table so that the pixel stores below cannot make the compiler
  // reload them; and per row, the offset that turns an overlay column into
  // the index of each mask's byte, so the inner loop only adds.
  const uint8_t* frontMask[kLayerCount] = {};
  int32_t frontOpacity[kLayerCount] = {};
  int64_t maskRowOffset[kLayerCount] = {};
  uint32_t front = 0;
  for (uint32_t layers = inFront; layers != 0; layers &= layers - 1u) {
    const int m = __builtin_ctz(layers);
    if (gLayers[m].regionMask == nullptr) continue;
    frontMask[m] = gLayers[m].regionMask;
    frontOpacity[m] = gLayers[m].regionOpacity;
    front |= 1u << m;
  }
  uint8_t* const overlay = s.overlayBits;
  const int64_t overlayPitch = s.overlayPitch;
  const int64_t mapWidth = s.width;
  for (int64_t r = 0; r < h; ++r) {
    const int64_t py = py0 + r;
    for (uint32_t layers = front; layers != 0; layers &= layers - 1u) {
      const int m = __builtin_ctz(layers);
      const SnowLayer& cover = gLayers[m];
      maskRowOffset[m] = (py - cover.regionY) * cover.regionWidth - cover.regionX + px0;
    }
    uint8_t* pixel = overlay + py * overlayPitch + 3 * px0;
    const uint8_t* alphaRow = alphaStart + r * image.width;
    const uint32_t* coverageRow = coverage != nullptr ? coverage + py * mapWidth + px0 : nullptr;
    for (int64_t c = 0; c < w; ++c, pixel += 3) {
      const uint32_t word = coverageRow != nullptr ? coverageRow[c] : 0u;
      if (word & kCoverageExcluded) continue;
      int32_t a = static_cast<int32_t>(static_cast<uint32_t>(alphaRow[c]) * static_cast<uint32_t>(opacity)) >> 8;
      // The bits of shown layers in front, lowest first: each fades a.
      for (uint32_t bits = word & front; bits != 0; bits &= bits - 1u) {
        const int m = __builtin_ctz(bits);
        a = FadeByLayer(a, frontMask[m][maskRowOffset[m] + c], frontOpacity[m]);
      }
      const uint32_t v = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
      const uint32_t out = BlendTowardsWhite(v, a);
      pixel[0] = static_cast<uint8_t>(out);
      pixel[1] = static_cast<uint8_t>(out >> 8);
      pixel[2] = static_cast<uint8_t>(out >> 16);
    }
  }
}
