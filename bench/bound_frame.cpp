/*
 * The constructor walks the shown layers' flakes once and records two lists of pixel runs: merged
 * 8-pixel blocks at the places drawn last, and clipped rows at the current places. Run then
 * replays the lists on the overlay, screen and coverage memory, copies first. The runs hold fixed
 * positions, so gState must keep its screen size between the two.
 */
#include "bench/bound_frame.h"

#include <algorithm>
#include <cstring>

#include "plugin/filter_state.h"
#include "plugin/flake_walk.h"

namespace snowbench {

BoundFrame::BoundFrame() {
  const FilterState& s = *gState;
  const int32_t blocksPerRow = (s.width + 7) / 8;
  // One mark per block and row, so a block under several flakes is copied once. A width of 642
  // needs (642 + 7) / 8 = 81 blocks, the last one partly off screen.
  std::vector<uint8_t> done(static_cast<size_t>(blocksPerRow) * s.height, 0);
  ForEachShownLayer([&](int32_t k) {
    const SnowLayer& layer = gLayers[k];
    ForEachLayerFlake(gLayers[k], [&](int32_t g, int32_t, Flake& f) {
      const FlakeImage& image = gFlakeImages[layer.groupImage[g] & (kFlakeImageSlots - 1)];
      // The next restore pass copies the blocks under the place drawn last...
      const int32_t left = std::max(f.prevX, 0), top = std::max(f.prevY, 0);
      const int32_t right = std::min(f.prevX + image.width, s.width);
      const int32_t bottom = std::min(f.prevY + image.height, s.height);
      // Pixels 5 to 20 mark blocks 0, 1 and 2; a place wholly off screen leaves an empty range.
      for (int32_t y = top; y < bottom; ++y)
        for (int32_t b = left / 8; b * 8 < right; ++b) done[static_cast<size_t>(y) * blocksPerRow + b] = 1;
      // ...and the update pass draws at the current place, cut to the clip.
      if (f.delay != 0) return;
      const int32_t x0 = std::max({f.x, layer.clipLeft, 0});
      const int32_t x1 = std::min({f.x + image.width, layer.clipRight, s.width});
      const int32_t y0 = std::max({f.y, layer.clipTop, 0});
      const int32_t y1 = std::min({f.y + image.height, layer.clipBottom, s.height});
      for (int32_t y = y0; y < y1 && x0 < x1; ++y) flakeRows_.push_back(Span{x0, y, x1 - x0});
    });
  });
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t b = 0; b < blocksPerRow;) {
      if (!done[static_cast<size_t>(y) * blocksPerRow + b]) {
        ++b;
        continue;
      }
      int32_t e = b;
      while (e < blocksPerRow && done[static_cast<size_t>(y) * blocksPerRow + e]) ++e;
      // The last block is cut at the screen edge: at width 642, blocks 79 and 80 give 642 - 632 =
      // 10 pixels, not 16.
      const int32_t pixels = std::min(e * 8, s.width) - b * 8;
      restoreRuns_.push_back(Span{b * 8, y, pixels});
      restoredBytes_ += 3 * pixels;
      b = e;
    }
  }
}

uint32_t BoundFrame::Run() const {
  const FilterState& s = *gState;
  uint8_t* const overlay = s.overlayBits;
  const uint8_t* const screen = s.screenBits;
  const uint32_t* const coverage = s.coverage;
  const size_t overlayPitch = static_cast<size_t>(s.overlayPitch), screenPitch = static_cast<size_t>(s.screenPitch);
  const size_t mapWidth = static_cast<size_t>(s.width);
  const int32_t screenX = s.screenX, screenY = s.screenY;
  for (const Span& run : restoreRuns_)
    std::memcpy(overlay + run.y * overlayPitch + 3 * run.x, screen + (run.y + screenY) * screenPitch + 3 * (run.x + screenX),
                3 * static_cast<size_t>(run.pixels));
  // Locals only in the loops, so that the byte stores cannot make the
  // compiler reload anything and the loops run in vector registers.
  uint32_t seen = 0;
  for (const Span& row : flakeRows_) {
    uint8_t* const pixels = overlay + row.y * overlayPitch + 3 * row.x;
    const int32_t bytes = 3 * row.pixels, words = row.pixels;
    // The OR needs the old byte, so each byte is both read and written.
    for (int32_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(pixels[i] | 1u);
    if (coverage != nullptr) {
      const uint32_t* const rowWords = coverage + row.y * mapWidth + row.x;
      for (int32_t i = 0; i < words; ++i) seen |= rowWords[i];
    }
  }
  // The caller has to use this value, or the compiler may drop the coverage reads. Without a
  // coverage map it is 0.
  return seen;
}

}  // namespace snowbench
