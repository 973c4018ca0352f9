/*
 * Cuts the flake's rectangle to the clip, then blends each remaining overlay pixel towards white,
 * with its alpha scaled by opacity and faded by the masks of the layers in front.
 */
#include "bench/per_byte_flake.h"

#include "plugin/filter_state.h"

namespace snowbench {

void PerByteDrawFlake(int32_t layer, int32_t group, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
                      int32_t clipBottom, int32_t opacity) {
  const FilterState& s = *gState;
  const FlakeImage& image = gFlakeImages[gLayers[layer].groupImage[group]];
  const uint8_t* alpha = image.alpha;
  // Cutting the left or top also moves alpha to the first pixel kept: x = -3 with a clip at 0
  // skips 3 columns.
  if (x < clipLeft) {
    width -= clipLeft - x;
    alpha += clipLeft - x;
    x = clipLeft;
  }
  if (y < clipTop) {
    height -= clipTop - y;
    alpha += (clipTop - y) * image.width;
    y = clipTop;
  }
  if (x + width > clipRight) width = clipRight - x;
  if (y + height > clipBottom) height = clipBottom - y;
  if (width <= 0 || height <= 0) return;

  for (int32_t row = 0; row < height; ++row) {
    for (int32_t col = 0; col < width; ++col) {
      const int32_t px = x + col, py = y + row;
      const uint32_t cover = s.coverage != nullptr ? s.coverage[py * s.width + px] : 0u;
      if (cover & kCoverageExcluded) continue;
      int32_t a = (alpha[row * image.width + col] * opacity) >> 8;
      for (int32_t m = layer + 1; m < kLayerCount; ++m) {
        // The bit must imply that the pixel lies in that layer's mask rectangle, because the index
        // below is not checked.
        if ((cover & s.shownLayers & (1u << m)) == 0) continue;
        const SnowLayer& front = gLayers[m];
        const uint32_t maskByte =
            front.regionMask[(py - front.regionY) * front.regionWidth + (px - front.regionX)];
        // The XOR inverts the high byte: mask 255 at opacity 256 gives 0 and hides the flake,
        // while mask 0 gives 0xFF00, which turns an alpha of 200 into 199.
        const uint32_t factor = (maskByte * static_cast<uint32_t>(front.regionOpacity)) ^ 0xFF00u;
        a = static_cast<int32_t>((factor * static_cast<uint32_t>(a)) >> 16);
      }
      uint8_t* pixel = s.overlayBits + py * s.overlayPitch + 3 * px;
      for (int i = 0; i < 3; ++i) pixel[i] = static_cast<uint8_t>(255 - (((255 - pixel[i]) * (255 - a)) >> 8));
    }
  }
}

}  // namespace snowbench
