#include "render/restore_pass.h"

#include <cstring>

#include "plugin/arithmetic.h"
#include "plugin/compiler.h"
#include "plugin/filter_state.h"
#include "plugin/flake_walk.h"
#include "plugin/mmx_state.h"
#include "render/row_copiers.h"

RestoreMode gRestoreMode = RestoreMode::EachBlockOnce;

namespace {

constexpr int32_t kBlockPixels = 8;
constexpr int32_t kChunkBlocks = 32;  // blocks looked at together, one bit each

// One bit per block of 8 pixels of every screen row: set once the block
// is restored in the current pass. Each row has a spare word at its end so
// that 32 bits can be read or set from any block of the row.
struct RestoreMap {
  uint64_t* words;
  int32_t width, height;  // the screen size it was made for
  int32_t blocksPerRow;
  int32_t wordsPerRow;
};
RestoreMap gMap = {nullptr, 0, 0, 0, 0};

// Clears the map for a new pass, making it for the screen's size first
// when needed. False: no map (the heap could not serve it).
bool BeginPass(int32_t width, int32_t height) {
  if (gMap.words == nullptr || gMap.width != width || gMap.height != height) {
    ReleaseRestoreMap();
    const int32_t blocksPerRow = (width + kBlockPixels - 1) / kBlockPixels;
    const int32_t wordsPerRow = blocksPerRow / 64 + 2;
    const uint64_t bytes = static_cast<uint64_t>(wordsPerRow) * static_cast<uint64_t>(height) * 8u;
    if (width <= 0 || height <= 0 || bytes > 0x7FFFFFFFu) return false;
    gMap.words = static_cast<uint64_t*>(AllocAligned(static_cast<uint32_t>(bytes)));
    if (gMap.words == nullptr) return false;
    gMap = RestoreMap{gMap.words, width, height, blocksPerRow, wordsPerRow};
    return true;  // zero-filled
  }
  std::memset(gMap.words, 0, static_cast<size_t>(gMap.wordsPerRow) * static_cast<size_t>(gMap.height) * 8u);
  return true;
}

uint64_t* MapRow(int32_t y) { return gMap.words + static_cast<size_t>(y) * static_cast<size_t>(gMap.wordsPerRow); }

// count (1..32) bits of the row from block first on.
uint32_t RowBits(const uint64_t* row, int32_t first, int32_t count) {
  const int32_t word = first >> 6, shift = first & 63;
  uint64_t v = row[word] >> shift;
  if (shift != 0) v |= row[word + 1] << (64 - shift);
  const uint32_t keep = count >= 32 ? ~0u : (1u << count) - 1u;
  return static_cast<uint32_t>(v) & keep;
}

void SetRowBits(uint64_t* row, int32_t first, uint32_t bits) {
  const int32_t word = first >> 6, shift = first & 63;
  row[word] |= static_cast<uint64_t>(bits) << shift;
  if (shift != 0) row[word + 1] |= static_cast<uint64_t>(bits) >> (64 - shift);
}

// The screen surface into the overlay over a rectangle, as every copy of
// the pass is made.
void CopyFromScreen(int32_t x, int32_t y, int32_t width, int32_t height) {
  const FilterState& s = *gState;
  const int32_t srcX = Wrap(static_cast<int64_t>(s.screenX) + x);
  const int32_t srcY = Wrap(static_cast<int64_t>(s.screenY) + y);
  gRowCopier(s.overlayBits, x, y, width, height, s.screenBits, srcX, srcY, s.overlayPitch, s.screenPitch);
}

// The blocks of the widened rectangle that the pass has not restored yet,
// in bands of rows that share which of their blocks are done, each run of
// blocks to do copied once for the whole band.
void CopyBlocksNotDone(int32_t x0, int32_t top, int32_t w8, int32_t h) {
  const int32_t firstBlock = x0 / kBlockPixels;
  int32_t endBlock = firstBlock + w8 / kBlockPixels;
  if (endBlock > gMap.blocksPerRow) endBlock = gMap.blocksPerRow;  // the copier cuts there too
  const int32_t bottom = top + h;
  for (int32_t chunk = firstBlock; chunk < endBlock; chunk += kChunkBlocks) {
    const int32_t count = endBlock - chunk < kChunkBlocks ? endBlock - chunk : kChunkBlocks;
    const uint32_t all = count >= 32 ? ~0u : (1u << count) - 1u;
    int32_t y = top;
    while (y < bottom) {
      const uint32_t done = RowBits(MapRow(y), chunk, count);
      int32_t bandEnd = y + 1;
      while (bandEnd < bottom && RowBits(MapRow(bandEnd), chunk, count) == done) ++bandEnd;
      const uint32_t todo = all & ~done;
      if (todo != 0) {
        for (int32_t r = y; r < bandEnd; ++r) SetRowBits(MapRow(r), chunk, todo);
        for (uint64_t runs = todo; runs != 0;) {
          const int32_t start = __builtin_ctzll(runs);
          const int32_t length = __builtin_ctzll(~(runs >> start));
          CopyFromScreen((chunk + start) * kBlockPixels, y, length * kBlockPixels, bandEnd - y);
          runs &= ~(((uint64_t{1} << length) - 1u) << start);
        }
      }
      y = bandEnd;
    }
  }
}

// The flake's last rectangle, cut to the screen and widened to the 8-pixel
// grid, restored whole or only in its blocks not yet done.
void RestoreFlakeRect(const Flake& f, const FlakeImage& image, bool eachBlockOnce) {
  const FilterState& s = *gState;
  int64_t left = f.prevX, top = f.prevY, w = image.width, h = image.height;
  if (left < 0) {
    w += left;
    if (w <= 0) return;
    left = 0;
  }
  if (top < 0) {
    h += top;
    if (h <= 0) return;
    top = 0;
  }
  if (left + w > s.width) {
    w = s.width - left;
    if (w <= 0) return;
  }
  if (top + h > s.height) {
    h = s.height - top;
    if (h <= 0) return;
  }
  const int32_t x0 = WidenLeft(static_cast<int32_t>(left));
  const int32_t w8 = WidenWidth(static_cast<int32_t>(left), static_cast<int32_t>(w));
  if (eachBlockOnce) {
    CopyBlocksNotDone(x0, static_cast<int32_t>(top), w8, static_cast<int32_t>(h));
  } else {
    CopyFromScreen(x0, static_cast<int32_t>(top), w8, static_cast<int32_t>(h));
  }
}

}  // namespace

void RestoreFlakeRects() {
  const FilterState& s = *gState;
  const bool eachBlockOnce = gRestoreMode == RestoreMode::EachBlockOnce && BeginPass(s.width, s.height);
  ForEachShownLayer([eachBlockOnce](int32_t k) {
    SnowLayer& layer = gLayers[k];
    ForEachLayerFlake(layer, [&](int32_t g, int32_t, Flake& f) {
      RestoreFlakeRect(f, GroupImage(layer, g), eachBlockOnce);
    });
  });
  EndMmx();
}

void ReleaseRestoreMap() {
  FreeAligned(gMap.words);
  gMap = RestoreMap{nullptr, 0, 0, 0, 0};
}

bool RestoreMapHeld() { return gMap.words != nullptr; }
