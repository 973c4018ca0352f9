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
struct Widened;
struct RestoreMap {
  uint64_t* words;
  Widened* rects;     // the pass's rectangles, by their top row
  int32_t* rowStarts;  // height + 1: where each top row's rectangles start in rects
  int32_t rectsHeld;
  int32_t width, height;  // the screen size it was made for
  int32_t blocksPerRow;
  int32_t wordsPerRow;
};
RestoreMap gMap = {nullptr, nullptr, nullptr, 0, 0, 0, 0, 0};

// The counts of the summing pass, kept at the rectangles' corners, on a
// grid of the screen's blocks and rows with a margin on every side: one
// for each rectangle whose top-left corner is at a place and each whose
// bottom-right corner is just beyond it, less one for each whose top-right
// or bottom-left corner is just beyond. Summed down the rows they give,
// per block, how many rectangles start at or left of it less how many end
// there (the running sums), and those summed along a row how many
// rectangles cover each block. A rectangle thus costs four counts on two
// rows, whatever its width. The margins take the part of a rectangle that
// lies off the screen, so one whose image fits in them is counted without
// being cut: what lies left of or above the screen still sums into the
// screen's first block or row, what lies right of or below it never comes
// back. A row's covered blocks are then one bit each. The sweep leaves
// every count 0 again.
constexpr int32_t kMarginBlocks = 8;                              // on the left and on the right
constexpr int32_t kMarginPixels = kMarginBlocks * kBlockPixels;  // the widest image counted uncut
constexpr int32_t kMarginRows = 64;                               // above and below; the tallest

struct BlockCounts {
  uint32_t* edges;    // rowsHeld x countsPerRow; screen row y is row y + kMarginRows
  uint32_t* running;  // countsPerRow
  uint64_t* bits;    // two rows of wordsPerRow: the band's and the current row's
  uint8_t* covered;  // wordsPerRow x 64: 1 where the current row's block is covered, 0 past its last
  int32_t width, height;
  int32_t blocksPerRow;
  int32_t countsPerRow;  // the margins, the row's blocks, and one past the right margin
  int32_t rowsHeld;      // the margins and the screen's rows
  int32_t wordsPerRow;
};
BlockCounts gCounts = {nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0};

// Summing pays once the flakes times this reach the screen's blocks (on
// 1920 x 1080 about 4,000 flakes, on 640 x 480 about 600). The map's cost
// follows the flakes and their rows, the sums' the screen's blocks, so the
// crossing moves with the screen's size: timed with the restores through
// the cached copier, the map was faster up to 3,000 flakes on 1920 x 1080
// and up to 500 on 640 x 480, the sums from 5,000 and from 1,000.
constexpr int64_t kBlocksPerMarkedRectangle = 64;

void ReleaseCounts() {
  FreeAligned(gCounts.edges);
  gCounts = BlockCounts{nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0};
}

// The counts for the screen's size, all 0. False: the heap could not
// serve them.
bool HoldCounts(int32_t width, int32_t height) {
  if (gCounts.edges != nullptr && gCounts.width == width && gCounts.height == height) return true;
  ReleaseCounts();
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF - 2 * kMarginPixels || height > 0x7FFFFFFF - 2 * kMarginRows)
    return false;
  const int32_t blocksPerRow = (width + kBlockPixels - 1) / kBlockPixels;
  const int32_t countsPerRow = blocksPerRow + 2 * kMarginBlocks + 1;
  const int32_t rowsHeld = height + 2 * kMarginRows;
  const int32_t wordsPerRow = blocksPerRow / 64 + 1;
  const uint64_t edgeBytes = static_cast<uint64_t>(rowsHeld) * static_cast<uint64_t>(countsPerRow) * 4u;
  const uint64_t runningBytes = (static_cast<uint64_t>(countsPerRow) * 4u + 7u) & ~uint64_t{7};
  const uint64_t bitBytes = static_cast<uint64_t>(wordsPerRow) * 2u * 8u;
  const uint64_t bytes = ((edgeBytes + 7u) & ~uint64_t{7}) + runningBytes + bitBytes + static_cast<uint64_t>(wordsPerRow) * 64u;
  if (bytes > 0x7FFFFFFFu) return false;
  uint8_t* block = static_cast<uint8_t*>(AllocAligned(static_cast<uint32_t>(bytes)));
  if (block == nullptr) return false;
  // One block, zero-filled: the edges, the running sums, the two bit rows,
  // the covered flags.
  const size_t runningAt = static_cast<size_t>((edgeBytes + 7u) & ~uint64_t{7});
  const size_t bitsAt = runningAt + static_cast<size_t>(runningBytes);
  gCounts = BlockCounts{reinterpret_cast<uint32_t*>(block), reinterpret_cast<uint32_t*>(block + runningAt),
                        reinterpret_cast<uint64_t*>(block + bitsAt), block + bitsAt + static_cast<size_t>(bitBytes),
                        width, height, blocksPerRow, countsPerRow, rowsHeld, wordsPerRow};
  return true;
}

// A flake's last rectangle, cut to the screen and widened to the 8-pixel
// grid: columns x0..x0+w8-1, rows top..top+h-1.
struct Widened {
  int32_t x0, top, w8, h;
};

// Clears the map for a new pass, making it for the screen's size first
// when needed, with room for at least rects rectangles (below the summing
// threshold the shown flakes are fewer than the screen's blocks / 64, so
// that room is made once; only a forced mode asks for more). False: no map
// (the heap could not serve it).
bool BeginPass(int32_t width, int32_t height, int64_t rects) {
  if (gMap.words == nullptr || gMap.width != width || gMap.height != height || rects > gMap.rectsHeld) {
    FreeAligned(gMap.words);
    gMap = RestoreMap{nullptr, nullptr, nullptr, 0, 0, 0, 0, 0};
    if (width <= 0 || height <= 0 || rects > 0x7FFFFFF) return false;
    const int32_t blocksPerRow = (width + kBlockPixels - 1) / kBlockPixels;
    const int32_t wordsPerRow = blocksPerRow / 64 + 2;
    const int64_t belowSums = static_cast<int64_t>(blocksPerRow) * height / kBlocksPerMarkedRectangle + 1;
    const int32_t rectsHeld = static_cast<int32_t>(rects > belowSums ? rects : belowSums);
    const uint64_t mapBytes = static_cast<uint64_t>(wordsPerRow) * static_cast<uint64_t>(height) * 8u;
    const uint64_t rectBytes = static_cast<uint64_t>(rectsHeld) * sizeof(Widened);
    const uint64_t bytes = mapBytes + rectBytes + (static_cast<uint64_t>(height) + 1u) * 4u;
    if (bytes > 0x7FFFFFFFu) return false;
    uint8_t* block = static_cast<uint8_t*>(AllocAligned(static_cast<uint32_t>(bytes)));
    if (block == nullptr) return false;
    gMap = RestoreMap{reinterpret_cast<uint64_t*>(block), reinterpret_cast<Widened*>(block + mapBytes),
                      reinterpret_cast<int32_t*>(block + mapBytes + rectBytes), rectsHeld, width, height,
                      blocksPerRow, wordsPerRow};
    return true;  // zero-filled
  }
  std::memset(gMap.words, 0, static_cast<size_t>(gMap.wordsPerRow) * static_cast<size_t>(gMap.height) * 8u);
  return true;
}

// The map's rows are read and marked through a 64-bit window at the byte
// of a chunk's first block: block b's bit is bit b & 7 of byte b / 8 of
// the row (bit b & 63 of word b / 64 on a processor that stores the low
// byte first, as every target of this filter does), so the window holds
// that bit at its place within the byte and at least 56 bits after it.
// The spare word at the end of each row holds the window from any block.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the map's windows read its words' low bytes first");

// count (1..32) bits of a row from block first on, all set in all: marks
// them done and returns which were done before.
inline uint32_t TakeRowBits(uint8_t* row, int32_t first, uint32_t all) {
  uint8_t* const at = row + (first >> 3);
  const int32_t shift = first & 7;
  uint64_t window;
  std::memcpy(&window, at, sizeof window);
  const uint32_t done = static_cast<uint32_t>(window >> shift) & all;
  window |= static_cast<uint64_t>(all) << shift;
  std::memcpy(at, &window, sizeof window);
  return done;
}

// The screen surface into the overlay over a rectangle, as every copy of
// the pass is made: through the cached copier, since the flakes drawn next
// read these very rows.
void CopyFromScreen(int32_t x, int32_t y, int32_t width, int32_t height) {
  const FilterState& s = *gState;
  const int32_t srcX = Wrap(static_cast<int64_t>(s.screenX) + x);
  const int32_t srcY = Wrap(static_cast<int64_t>(s.screenY) + y);
  gCachedRowCopier(s.overlayBits, x, y, width, height, s.screenBits, srcX, srcY, s.overlayPitch, s.screenPitch);
}

// Rows top..bottom-1 of every run of blocks of todo, its bit 0 block
// chunk: one copy a run.
void CopyTodoRuns(int32_t chunk, uint32_t todo, int32_t top, int32_t bottom) {
  for (uint64_t runs = todo; runs != 0;) {
    const int32_t start = __builtin_ctzll(runs);
    const int32_t length = __builtin_ctzll(~(runs >> start));
    CopyFromScreen((chunk + start) * kBlockPixels, top, length * kBlockPixels, bottom - top);
    runs &= ~(((uint64_t{1} << length) - 1u) << start);
  }
}

// The blocks of the widened rectangle that the pass has not restored yet,
// in bands of rows that share which of their blocks are done, each run of
// blocks to do copied once for the whole band. Each row is read and marked
// in one step: once its band is copied every block of the chunk is done
// on it, whatever was done before.
void CopyBlocksNotDone(int32_t x0, int32_t top, int32_t w8, int32_t h) {
  const int32_t firstBlock = x0 / kBlockPixels;
  int32_t endBlock = firstBlock + w8 / kBlockPixels;
  if (endBlock > gMap.blocksPerRow) endBlock = gMap.blocksPerRow;  // the copier cuts there too
  const int32_t bottom = top + h;
  const size_t rowBytes = static_cast<size_t>(gMap.wordsPerRow) * 8u;
  uint8_t* const topRow = reinterpret_cast<uint8_t*>(gMap.words) + static_cast<size_t>(top) * rowBytes;
  for (int32_t chunk = firstBlock; chunk < endBlock; chunk += kChunkBlocks) {
    const int32_t count = endBlock - chunk < kChunkBlocks ? endBlock - chunk : kChunkBlocks;
    const uint32_t all = count >= 32 ? ~0u : (1u << count) - 1u;
    uint8_t* row = topRow;
    int32_t bandTop = top;
    uint32_t bandDone = TakeRowBits(row, chunk, all);
    for (int32_t y = top + 1; y < bottom; ++y) {
      row += rowBytes;
      const uint32_t done = TakeRowBits(row, chunk, all);
      if (done == bandDone) continue;
      CopyTodoRuns(chunk, all & ~bandDone, bandTop, y);
      bandTop = y;
      bandDone = done;
    }
    CopyTodoRuns(chunk, all & ~bandDone, bandTop, bottom);
  }
}

// A flake's last rectangle (see Widened). False: nothing of it is on the
// screen.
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

// The four corner counts of a rectangle whose top-left block is at
// (first, top) and whose bottom-right lies just before (end, bottom), all
// on the grid of the counts. Counted as unsigned 32-bit numbers, which
// wrap: fewer rectangles than 2^32 can meet at a block, so a block's sum
// is 0 only where none does.
inline void CountCorners(uint32_t* edges, uint32_t countsPerRow, uint32_t first, uint32_t end, uint32_t top,
                         uint32_t bottom) {
  uint32_t* starts = edges + static_cast<size_t>(top * countsPerRow);
  uint32_t* ends = edges + static_cast<size_t>(bottom * countsPerRow);
  starts[first] += 1u;
  starts[end] -= 1u;
  ends[first] -= 1u;
  ends[end] += 1u;
}

// Counts the corners of the last rectangles of a run of one group's
// flakes, whose image is w x h pixels, from 1 x 1 to the margins' size;
// returns how many are on the screen. A rectangle is on the screen, as
// WidenedRect cuts it, when x lies in (-w, width), that is when x + w - 1
// counted unsigned lies in [0, width + w - 1), and the same for y. Such a
// rectangle reaches into the margins at most, so it is counted uncut:
// from the block of its left edge to its right edge rounded up.
__attribute__((noinline)) int32_t CountGroupCorners(const Flake* flakes, int32_t count, int32_t w, int32_t h) {
  const uint32_t countsPerRow = static_cast<uint32_t>(gCounts.countsPerRow);
  uint32_t* const edges = gCounts.edges;
  const uint32_t spanX = static_cast<uint32_t>(gCounts.width) + static_cast<uint32_t>(w) - 1u;
  const uint32_t spanY = static_cast<uint32_t>(gCounts.height) + static_cast<uint32_t>(h) - 1u;
  const uint32_t toFirst = kMarginPixels, toEnd = static_cast<uint32_t>(w) + kBlockPixels - 1u + kMarginPixels;
  const uint32_t toTop = kMarginRows, toBottom = static_cast<uint32_t>(h) + kMarginRows;
  int32_t counted = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t x = static_cast<uint32_t>(flakes[i].prevX), y = static_cast<uint32_t>(flakes[i].prevY);
    if (x + static_cast<uint32_t>(w - 1) >= spanX || y + static_cast<uint32_t>(h - 1) >= spanY) continue;
    CountCorners(edges, countsPerRow, (x + toFirst) / kBlockPixels, (x + toEnd) / kBlockPixels, y + toTop,
                 y + toBottom);
    ++counted;
  }
  return counted;
}

// The same for an image too large for the margins (or empty): each
// rectangle cut by WidenedRect, the blocks past the row's last left out.
int32_t CountCutCorners(const Flake* flakes, int32_t count, const FlakeImage& image) {
  int32_t counted = 0;
  for (int32_t i = 0; i < count; ++i) {
    Widened r;
    if (!WidenedRect(flakes[i], image, &r)) continue;
    const int32_t first = r.x0 / kBlockPixels;
    int32_t end = first + r.w8 / kBlockPixels;
    if (end > gCounts.blocksPerRow) end = gCounts.blocksPerRow;  // the copier cuts there too
    if (end <= first || r.h <= 0) continue;                      // the copier copies nothing
    CountCorners(gCounts.edges, static_cast<uint32_t>(gCounts.countsPerRow), static_cast<uint32_t>(first + kMarginBlocks),
                 static_cast<uint32_t>(end + kMarginBlocks), static_cast<uint32_t>(r.top + kMarginRows),
                 static_cast<uint32_t>(r.top + r.h + kMarginRows));
    ++counted;
  }
  return counted;
}

// Sums one row of counts into the running sums, leaving the counts 0.
void SumDown(uint32_t* __restrict counts) {
  uint32_t* __restrict const running = gCounts.running;
  for (int32_t b = 0; b < gCounts.countsPerRow; ++b) {
    running[b] += counts[b];
    counts[b] = 0;
  }
}

// Sums one screen row's counts into the running sums, then the running
// sums along the row into the row's covered blocks, one bit each.
__attribute__((noinline)) void SweepRow(uint32_t* counts, uint64_t* bits) {
  SumDown(counts);
  const uint32_t* const running = gCounts.running;
  uint32_t covering = 0;
  for (int32_t b = 0; b < kMarginBlocks; ++b) covering += running[b];
  const uint32_t* const onScreen = running + kMarginBlocks;
  uint8_t* const covered = gCounts.covered;
  const int32_t blocksPerRow = gCounts.blocksPerRow;
#pragma GCC unroll 8
  for (int32_t b = 0; b < blocksPerRow; ++b) {
    covering += onScreen[b];
    covered[b] = covering != 0 ? 1 : 0;
  }
  // Eight flags of 0 or 1 into eight bits: the multiplier moves byte k's
  // low bit to bit 56 + k, every other product bit to its own place below
  // 56 or above 63, so nothing carries into the top byte.
  for (int32_t i = 0; i < gCounts.wordsPerRow; ++i) {
    uint64_t word = 0;
    for (int32_t k = 0; k < 8; ++k) {
      uint64_t flags;
      std::memcpy(&flags, covered + i * 64 + k * 8, sizeof flags);
      word |= ((flags * 0x0102040810204080u) >> 56) << (k * 8);
    }
    bits[i] = word;
  }
}

// The summing pass: counts at the rectangles' corners, then one sweep down
// the rows.
void RestoreBySumming() {
  const int32_t countsPerRow = gCounts.countsPerRow, wordsPerRow = gCounts.wordsPerRow;
  uint32_t* const edges = gCounts.edges;
  int64_t counted = 0;
  ForEachShownLayer([&](int32_t k) {
    SnowLayer& layer = gLayers[k];
    ForEachLayerGroupRun(layer, [&](int32_t g, const Flake* flakes, int32_t count) {
      const FlakeImage& image = GroupImage(layer, g);
      const bool fits = image.width > 0 && image.width <= kMarginPixels && image.height > 0 &&
                        image.height <= kMarginRows;
      counted += fits ? CountGroupCorners(flakes, count, image.width, image.height)
                      : CountCutCorners(flakes, count, image);
    });
  });
  if (counted == 0) return;
  uint32_t* const running = gCounts.running;
  uint64_t* const band = gCounts.bits;
  uint64_t* const row = gCounts.bits + wordsPerRow;
  for (int32_t b = 0; b < countsPerRow; ++b) running[b] = 0;
  for (int32_t i = 0; i < wordsPerRow; ++i) band[i] = 0;
  for (int32_t y = 0; y < kMarginRows; ++y) SumDown(edges + static_cast<size_t>(y) * countsPerRow);
  int32_t bandTop = 0;
  const int32_t height = gCounts.height;
  for (int32_t y = 0; y < height; ++y) {
    SweepRow(edges + static_cast<size_t>(y + kMarginRows) * countsPerRow, row);
    bool same = true;
    for (int32_t i = 0; i < wordsPerRow; ++i) same = same && row[i] == band[i];
    if (same) continue;
    CopyRuns(band, wordsPerRow, bandTop, y);
    for (int32_t i = 0; i < wordsPerRow; ++i) band[i] = row[i];
    bandTop = y;
  }
  CopyRuns(band, wordsPerRow, bandTop, height);
  // The rows below the screen only end rectangles.
  std::memset(edges + static_cast<size_t>(height + kMarginRows) * countsPerRow, 0,
              static_cast<size_t>(kMarginRows) * countsPerRow * sizeof(uint32_t));
}

int64_t ShownFlakes() {
  int64_t flakes = 0;
  ForEachShownLayer([&](int32_t k) { flakes += gLayers[k].flakeCount; });
  return flakes;
}

// The map pass with the rectangles taken by their top rows, top to bottom
// (in flake order within a row), so that the copies move down the screen
// surface and the overlay rather than all over them.
void RestoreInRowOrder() {
  int32_t* const rowStarts = gMap.rowStarts;
  const int32_t height = gMap.height;
  std::memset(rowStarts, 0, (static_cast<size_t>(height) + 1u) * sizeof(int32_t));
  ForEachShownRect([&](const Widened& r) { ++rowStarts[r.top + 1]; });
  for (int32_t y = 0; y < height; ++y) rowStarts[y + 1] += rowStarts[y];
  // rowStarts[y] now counts the rectangles above row y: placing each moves
  // its row's start on, to where the next row's begin.
  Widened* const rects = gMap.rects;
  ForEachShownRect([&](const Widened& r) { rects[rowStarts[r.top]++] = r; });
  const int32_t total = rowStarts[height - 1];
  for (int32_t i = 0; i < total; ++i) CopyBlocksNotDone(rects[i].x0, rects[i].top, rects[i].w8, rects[i].h);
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
    const bool inRowOrder = gRestoreMode == RestoreMode::EachBlockOnce || gRestoreMode == RestoreMode::EachBlockOnceInRowOrder;
    const bool eachBlockOnce = gRestoreMode != RestoreMode::EveryRectangle &&
                               BeginPass(s.width, s.height, inRowOrder ? ShownFlakes() : 0);
    if (eachBlockOnce && inRowOrder) {
      RestoreInRowOrder();
      EndMmx();
      return;
    }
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
  gMap = RestoreMap{nullptr, nullptr, nullptr, 0, 0, 0, 0, 0};
  ReleaseCounts();
}

int32_t RestoreBlocksHeld() { return (gMap.words != nullptr ? 1 : 0) + (gCounts.edges != nullptr ? 1 : 0); }
