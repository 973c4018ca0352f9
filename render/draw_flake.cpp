#include "render/draw_flake.h"

#include "plugin/arithmetic.h"
#include "plugin/compiler.h"
#include "plugin/filter_state.h"
#include "layers/coverage_summary.h"
#include "render/flake_bands.h"
#include "render/flake_kernels.h"

Compositing gCompositing = Compositing::InBands;

void DrawFlake(int32_t layer, int32_t group, int32_t x, int32_t y, int32_t width,
               int32_t height, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
               int32_t clipBottom, int32_t opacity) {
  const FilterState& s = *gState;
  const FlakeImage& image = GroupImage(gLayers[layer], group);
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

  const CutFlake cut = {alphaStart, static_cast<int32_t>(px0), static_cast<int32_t>(py0), static_cast<int32_t>(w),
                        static_cast<int32_t>(h), image.width};
  if (CollectFlakeForBands(layer, cut, opacity)) return;
  DrawCutFlake(layer, cut, opacity);
}

void DrawCutFlake(int32_t layer, const CutFlake& cut, int32_t opacity) {
  const FilterState& s = *gState;
  const int64_t px0 = cut.x, py0 = cut.y;
  FlakeRows rows;
  rows.pixels = s.overlayBits + py0 * s.overlayPitch + 3 * px0;
  rows.alpha = cut.alpha;
  rows.coverage = s.coverage != nullptr ? s.coverage + py0 * s.width + px0 : nullptr;
  rows.pixelPitch = s.overlayPitch;
  rows.alphaPitch = cut.alphaPitch;
  rows.coveragePitch = s.width;
  rows.width = cut.width;
  rows.height = cut.height;
  rows.opacity = opacity;
  rows.front = 0;
  bool inVectorRange = opacity >= 0 && opacity <= kVectorKernelMaxOpacity;
  // Without a map no pixel is covered, so the layers in front play no part.
  const uint32_t inFront = s.coverage != nullptr ? s.shownLayers & ~((2u << layer) - 1u) : 0u;
  bool frontInVectorRange = true;
  for (uint32_t layers = inFront; layers != 0; layers &= layers - 1u) {
    const int m = __builtin_ctz(layers);
    const SnowLayer& cover = gLayers[m];
    if (cover.regionMask == nullptr) continue;
    rows.front |= 1u << m;
    rows.frontMask[m] = cover.regionMask;
    rows.frontMaskIndex[m] = (py0 - cover.regionY) * cover.regionWidth - cover.regionX + px0;
    rows.frontMaskPitch[m] = cover.regionWidth;
    rows.frontOpacity[m] = cover.regionOpacity;
    frontInVectorRange =
        frontInVectorRange && cover.regionOpacity >= 0 && cover.regionOpacity <= kVectorKernelMaxRegionOpacity;
  }
  // Where every word under the flake holds the same exclusion mark and the
  // same bits of layers in front, each word would be read only to find what
  // the first one said: the flake is drawn without the map, every pixel
  // faded by those layers (none, mostly: where no region lies), or not at
  // all when every pixel is excluded.
  if (rows.coverage != nullptr && gCompositing == Compositing::InBands) {
    const CoverageBits cells = CoverageSummaryOver(cut.x, cut.y, cut.width, cut.height);
    if (((cells.any ^ cells.all) & (kCoverageExcluded | rows.front)) == 0) {
      if ((cells.all & kCoverageExcluded) != 0) return;
      rows.coverage = nullptr;
      rows.front &= cells.all;
    }
  }
  if (rows.front != 0) inVectorRange = inVectorRange && frontInVectorRange;
  (inVectorRange ? gFlakeKernel : DrawFlakeRowsScalar)(rows);
}

void DrawFlakeRowsScalar(const FlakeRows& rows) {
  int64_t maskRowIndex[kLayerCount];
  for (int32_t r = 0; r < rows.height; ++r) {
    // Per row, the index that turns a column into the index of each mask's
    // byte, so the inner loop only adds.
    for (uint32_t layers = rows.front; layers != 0; layers &= layers - 1u) {
      const int m = __builtin_ctz(layers);
      maskRowIndex[m] = rows.frontMaskIndex[m] + static_cast<int64_t>(r) * rows.frontMaskPitch[m];
    }
    uint8_t* pixel = rows.pixels + static_cast<intptr_t>(r) * rows.pixelPitch;
    const uint8_t* alphaRow = rows.alpha + static_cast<intptr_t>(r) * rows.alphaPitch;
    const uint32_t* coverageRow =
        rows.coverage != nullptr ? rows.coverage + static_cast<intptr_t>(r) * rows.coveragePitch : nullptr;
    for (int32_t c = 0; c < rows.width; ++c, pixel += 3) {
      // Without a map every pixel is faded by every layer in front.
      const uint32_t word = coverageRow != nullptr ? coverageRow[c] : rows.front;
      if (word & kCoverageExcluded) continue;
      int32_t a = static_cast<int32_t>(static_cast<uint32_t>(alphaRow[c]) * static_cast<uint32_t>(rows.opacity)) >> 8;
      // The bits of shown layers in front, lowest first: each fades a.
      for (uint32_t bits = word & rows.front; bits != 0; bits &= bits - 1u) {
        const int m = __builtin_ctz(bits);
        a = FadeByLayer(a, rows.frontMask[m][maskRowIndex[m] + c], rows.frontOpacity[m]);
      }
      const uint32_t v = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
      const uint32_t out = BlendTowardsWhite(v, a);
      pixel[0] = static_cast<uint8_t>(out);
      pixel[1] = static_cast<uint8_t>(out >> 8);
      pixel[2] = static_cast<uint8_t>(out >> 16);
    }
  }
}
