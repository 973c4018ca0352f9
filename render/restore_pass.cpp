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

// The counts of the summing pass: for every row from 0 to the screen's
// height (one past its last) and every block, how many rectangles start
// there less how many end just above; then, per block, the running sum of
// the rows so far, and a row's covered blocks one bit each. The sweep
// leaves every count 0 again.
struct BlockCounts {
  uint32_t* edges;    // (height + 1) x blocksPerRow
  uint32_t* running;  // blocksPerRow
  uint64_t* bits;    // two rows of wordsPerRow: the band's and the current row's
  int32_t width, height;
  int32_t blocksPerRow;
  int32_t wordsPerRow;
};
BlockCounts gCounts = {nullptr, nullptr, nullptr, 0, 0, 0, 0};

// Summing pays once the flakes times this reach the screen's blocks (on
// 1920 x 1080 about 2,000 flakes). Counted in instructions the map stays
// cheaper up to about 5,000 flakes, but its marks land on rows all over
// the screen, the sums on two rows a flake and then in order: timed, the
// frame of 3,000 and 5,000 flakes ran 0.77 and 0.88 of the frame before
// with the sums and 1.01 at 5,000 with the map.
constexpr int64_t kBlocksPerMarkedRectangle = 128;

void ReleaseCounts() {
  FreeAligned(gCounts.edges);
  gCounts = BlockCounts{nullptr, nullptr, nullptr, 0, 0, 0, 0};
}

// The counts for the screen's size, all 0. False: the heap could not
// serve them.
bool HoldCounts(int32_t width, int32_t height) {
  if (gCounts.edges != nullptr && gCounts.width == width && gCounts.height == height) return true;
  ReleaseCounts();
  if (width <= 0 || height <= 0) return false;
  const int32_t blocksPerRow = (width + kBlockPixels - 1) / kBlockPixels;
  const int32_t wordsPerRow = blocksPerRow / 64 + 1;
  const uint64_t edgeBytes = (static_cast<uint64_t>(height) + 1u) * static_cast<uint64_t>(blocksPerRow) * 4u;
  const uint64_t runningBytes = (static_cast<uint64_t>(blocksPerRow) * 4u + 7u) & ~uint64_t{7};
  const uint64_t bytes = ((edgeBytes + 7u) & ~uint64_t{7}) + runningBytes + static_cast<uint64_t>(wordsPerRow) * 2u * 8u;
  if (bytes > 0x7FFFFFFFu) return false;
  uint8_t* block = static_cast<uint8_t*>(AllocAligned(static_cast<uint32_t>(bytes)));
  if (block == nullptr) return false;
  // One block, zero-filled: the edges, the running sums, the two bit rows.
  const size_t runningAt = static_cast<size_t>((edgeBytes + 7u) & ~uint64_t{7});
  gCounts = BlockCounts{reinterpret_cast<uint32_t*>(block), reinterpret_cast<uint32_t*>(block + runningAt),
                        reinterpret_cast<uint64_t*>(block + runningAt + runningBytes),
                        width, height, blocksPerRow, wordsPerRow};
  return true;
}

// Clears the map for a new pass, making it for the screen's size first
// when needed. False: no map (the heap could not serve it).
bool BeginPass(int32_t width, int32_t height) {
  if (gMap.words == nullptr || gMap.width != width || gMap.height != height) {
    FreeAligned(gMap.words);
    gMap = RestoreMap{nullptr, 0, 0, 0, 0};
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

// A flake's last rectangle, cut to the screen and widened to the 8-pixel
// grid: columns x0..x0+w8-1, rows top..top+h-1. False: nothing of it is on
// the screen.
struct Widened {
  int32_t x0, top, w8, h;
};
bool WidenedRect(const Flake& f, const FlakeImage& image, Widened* out) {
  const FilterState& s = *gState;
  int64_t left = f.prevX, top = f.prevY, w = image.width, h = image.height;
  if (left < 0) {
    w += left;
    if (w <= 0) return false;
    left = 0;
  }
  if (top < 0) {
    h += top;
    if (h <= 0) return false;
    top = 0;
  }
  if (left + w > s.width) {
    w = s.width - left;
    if (w <= 0) return false;
  }
  if (top + h > s.height) {
    h = s.height - top;
    if (h <= 0) return false;
  }
  *out = Widened{WidenLeft(static_cast<int32_t>(left)), static_cast<int32_t>(top),
                 WidenWidth(static_cast<int32_t>(left), static_cast<int32_t>(w)), static_cast<int32_t>(h)};
  return true;
}

template <typename Visit>
void ForEachShownRect(Visit visit) {
  ForEachShownLayer([&](int32_t k) {
    SnowLayer& layer = gLayers[k];
    ForEachLayerFlake(layer, [&](int32_t g, int32_t, Flake& f) {
      Widened r;
      if (WidenedRect(f, GroupImage(layer, g), &r)) visit(r);
    });
  });
}

// Copies, for rows top..bottom-1, every run of blocks set in bits.
void CopyRuns(const uint64_t* bits, int32_t wordsPerRow, int32_t top, int32_t bottom) {
  int32_t block = 0;
  const int32_t blocks = wordsPerRow * 64;
  while (block < blocks) {
    const int32_t word = block >> 6;
    const uint64_t rest = bits[word] >> (block & 63);
    if (rest == 0) {
      block = (word + 1) * 64;
      continue;
    }
    block += __builtin_ctzll(rest);
    int32_t end = block;
    while (end < blocks && ((bits[end >> 6] >> (end & 63)) & 1u) != 0) {
      const uint64_t ones = ~(bits[end >> 6] >> (end & 63));
      end += ones == 0 ? 64 - (end & 63) : __builtin_ctzll(ones);
    }
    CopyFromScreen(block * kBlockPixels, top, (end - block) * kBlockPixels, bottom - top);
    block = end;
  }
}

// The summing pass: counts at the rectangles' edges, then one sweep down
// the rows they span.
void RestoreBySumming() {
  const int32_t blocksPerRow = gCounts.blocksPerRow, wordsPerRow = gCounts.wordsPerRow;
  uint32_t* const edges = gCounts.edges;
  int32_t firstRow = gCounts.height, endRow = 0;
  ForEachShownRect([&](const Widened& r) {
    const int32_t first = r.x0 / kBlockPixels;
    int32_t end = first + r.w8 / kBlockPixels;
    if (end > blocksPerRow) end = blocksPerRow;  // the copier cuts there too
    // Counted as unsigned 32-bit numbers, which wrap: fewer rectangles than
    // 2^32 can meet at a block, so a sum is 0 only where none does.
    uint32_t* starts = edges + static_cast<intptr_t>(r.top) * blocksPerRow;
    uint32_t* ends = edges + static_cast<intptr_t>(r.top + r.h) * blocksPerRow;
    for (int32_t b = first; b < end; ++b) {
      starts[b] += 1u;
      ends[b] -= 1u;
    }
    if (r.top < firstRow) firstRow = r.top;
    if (r.top + r.h > endRow) endRow = r.top + r.h;
  });
  if (firstRow >= endRow) return;
  uint32_t* const running = gCounts.running;
  uint64_t* const band = gCounts.bits;
  uint64_t* const row = gCounts.bits + wordsPerRow;
  for (int32_t b = 0; b < blocksPerRow; ++b) running[b] = 0;
  for (int32_t i = 0; i < wordsPerRow; ++i) band[i] = 0;
  int32_t bandTop = firstRow;
  // Row endRow only ends rectangles: its sums are all 0 again.
  for (int32_t y = firstRow; y <= endRow; ++y) {
    // Summing first, on its own, so that the compiler can take several
    // blocks a step; then the covered blocks as bits.
    uint32_t* counts = edges + static_cast<intptr_t>(y) * blocksPerRow;
    for (int32_t b = 0; b < blocksPerRow; ++b) {
      running[b] += counts[b];
      counts[b] = 0;
    }
    for (int32_t i = 0; i < wordsPerRow; ++i) {
      const int32_t b0 = i * 64, b1 = b0 + 64 < blocksPerRow ? b0 + 64 : blocksPerRow;
      uint64_t bits = 0;
      for (int32_t b = b0; b < b1; ++b) bits |= static_cast<uint64_t>(running[b] != 0) << (b - b0);
      row[i] = bits;
    }
    bool same = true;
    for (int32_t i = 0; i < wordsPerRow; ++i) same = same && row[i] == band[i];
    if (same) continue;
    CopyRuns(band, wordsPerRow, bandTop, y);
    for (int32_t i = 0; i < wordsPerRow; ++i) band[i] = row[i];
    bandTop = y;
  }
}

int64_t ShownFlakes() {
  int64_t flakes = 0;
  ForEachShownLayer([&](int32_t k) { flakes += gLayers[k].flakeCount; });
  return flakes;
}

}  // namespace

bool RestoreSumsCounts(int64_t shownFlakes) {
  const FilterState& s = *gState;
  const int64_t blocks = static_cast<int64_t>((s.width + kBlockPixels - 1) / kBlockPixels) * s.height;
  return shownFlakes * kBlocksPerMarkedRectangle >= blocks;
}

void RestoreFlakeRects() {
  const FilterState& s = *gState;
  const bool sums = (gRestoreMode == RestoreMode::EachBlockOnceBySums ||
                     (gRestoreMode == RestoreMode::EachBlockOnce && RestoreSumsCounts(ShownFlakes()))) &&
                    HoldCounts(s.width, s.height);
  if (sums) {
    RestoreBySumming();
  } else {
    const bool eachBlockOnce = gRestoreMode != RestoreMode::EveryRectangle && BeginPass(s.width, s.height);
    ForEachShownRect([eachBlockOnce](const Widened& r) {
      if (eachBlockOnce) {
        CopyBlocksNotDone(r.x0, r.top, r.w8, r.h);
      } else {
        CopyFromScreen(r.x0, r.top, r.w8, r.h);
      }
    });
  }
  EndMmx();
}

void ReleaseRestoreMap() {
  FreeAligned(gMap.words);
  gMap = RestoreMap{nullptr, 0, 0, 0, 0};
  ReleaseCounts();
}

int32_t RestoreBlocksHeld() { return (gMap.words != nullptr ? 1 : 0) + (gCounts.edges != nullptr ? 1 : 0); }
