#include "render/flake_bands.h"

#include "plugin/filter_state.h"

int32_t gBandRows = kDefaultBandRows;
BandPolicy gBandPolicy = kDefaultBandPolicy;
int32_t gMostNotedFlakes = kDefaultMostNotedFlakes;

namespace {

struct NotedFlake {
  CutFlake cut;
  int32_t opacity;
  int32_t layer;
};

// The notes of one frame, and the band lists made from them: for band b,
// the parts of the noted flakes that cross it, cut to the band, in noting
// order, are pieces[first[b]] .. pieces[first[b + 1] - 1]. The parts are
// copies, not indices of the notes, so that a band reads its list in
// order: picked out of all the notes, one band's flakes lie a cache line
// or more apart, and each would be a wait on memory.
struct Bands {
  NotedFlake* flakes;
  int32_t capacity;
  int32_t count;
  bool noting;
  NotedFlake* pieces;
  int32_t pieceCapacity;
  int32_t* first;  // bands + 1 entries
  int32_t firstCapacity;
};
Bands gBands = {nullptr, 0, 0, false, nullptr, 0, nullptr, 0};

// The band of row y (0 or more) in bands of the given rows: a shift where
// that is a power of two, as the default is, for the same quotient. A
// division is among the slowest instructions, and every noted flake takes
// four.
class BandOfRow {
 public:
  explicit BandOfRow(int32_t rows) : rows_(rows), shift_(-1) {
    if ((rows & (rows - 1)) == 0) shift_ = __builtin_ctz(static_cast<uint32_t>(rows));
  }
  int32_t operator()(int32_t y) const { return shift_ >= 0 ? y >> shift_ : y / rows_; }

 private:
  int32_t rows_;
  int32_t shift_;
};

// A block for count items of size bytes each, freeing the old one.
template <typename T>
bool Reserve(T** block, int32_t* capacity, int64_t count) {
  if (*block != nullptr && *capacity >= count) return true;
  FreeAligned(*block);
  *block = nullptr;
  *capacity = 0;
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
  if (count <= 0 || bytes > 0x7FFFFFFFu) return false;
  *block = static_cast<T*>(AllocAligned(static_cast<uint32_t>(bytes)));
  if (*block == nullptr) return false;
  *capacity = static_cast<int32_t>(count);
  return true;
}

void DrawInOrder() {
  for (int32_t i = 0; i < gBands.count; ++i) {
    const NotedFlake& f = gBands.flakes[i];
    DrawCutFlake(f.layer, f.cut, f.opacity);
  }
}

// Every noted flake, band by band; in order and whole when too few, or
// when the band lists find no room.
void DrawNoted() {
  const int32_t count = gBands.count;
  if (count < gBandPolicy.fewestFlakes || gBandRows <= 0) {
    DrawInOrder();
    return;
  }
  const int32_t rows = gBandRows;
  const BandOfRow bandOf(rows);
  const int32_t bands = bandOf(gState->height - 1) + 1;
  if (!Reserve(&gBands.first, &gBands.firstCapacity, static_cast<int64_t>(bands) + 1)) {
    DrawInOrder();
    return;
  }
  int32_t* const first = gBands.first;
  for (int32_t b = 0; b <= bands; ++b) first[b] = 0;
  int64_t pieces = 0;
  for (int32_t i = 0; i < count; ++i) {
    const CutFlake& c = gBands.flakes[i].cut;
    const int32_t b1 = bandOf(c.y + c.height - 1);
    for (int32_t b = bandOf(c.y); b <= b1; ++b) ++first[b + 1];
    pieces += b1 - bandOf(c.y) + 1;
  }
  if (!Reserve(&gBands.pieces, &gBands.pieceCapacity, pieces)) {
    DrawInOrder();
    return;
  }
  // first[b + 1] holds band b's count; make first[b] band b's start and
  // fill each band's list from its start, first[b] moving on with it.
  for (int32_t b = 0; b < bands; ++b) first[b + 1] += first[b];
  for (int32_t b = bands; b > 0; --b) first[b] = first[b - 1];
  first[0] = 0;
  NotedFlake* const list = gBands.pieces;
  for (int32_t i = 0; i < count; ++i) {
    const NotedFlake& f = gBands.flakes[i];
    const int32_t b1 = bandOf(f.cut.y + f.cut.height - 1);
    for (int32_t b = bandOf(f.cut.y); b <= b1; ++b) {
      const int32_t top = b * rows, bottom = top + rows;
      NotedFlake& part = list[first[b + 1]++];
      part = f;
      const int32_t y0 = f.cut.y > top ? f.cut.y : top;
      const int32_t y1 = f.cut.y + f.cut.height < bottom ? f.cut.y + f.cut.height : bottom;
      part.cut.alpha += static_cast<intptr_t>(y0 - f.cut.y) * f.cut.alphaPitch;
      part.cut.y = y0;
      part.cut.height = y1 - y0;
    }
  }
  // Now band b's list runs from first[b] to first[b + 1], and the bands
  // follow each other in the list.
  for (int32_t p = 0; p < first[bands]; ++p) DrawCutFlake(list[p].layer, list[p].cut, list[p].opacity);
}

}  // namespace

void BeginFlakeBands() {
  gBands.count = 0;
  gBands.noting = false;
  if (gCompositing != Compositing::InBands) return;
  const FilterState& s = *gState;
  const int64_t pixels = static_cast<int64_t>(s.width) * s.height;
  if (s.totalFlakes < gBandPolicy.fewestFlakes || pixels < gBandPolicy.fewestScreenPixels ||
      (gBandPolicy.needsCoverageMap && s.coverage == nullptr))
    return;
  const int32_t most = gMostNotedFlakes > 0 ? gMostNotedFlakes : 1;
  gBands.noting = Reserve(&gBands.flakes, &gBands.capacity, s.totalFlakes < most ? s.totalFlakes : most);
}

bool CollectFlakeForBands(int32_t layer, const CutFlake& cut, int32_t opacity) {
  if (!gBands.noting) return false;
  // Full (past gMostNotedFlakes, or when counts changed): what is noted is
  // drawn first, which keeps the order.
  if (gBands.count == gBands.capacity) {
    DrawNoted();
    gBands.count = 0;
  }
  gBands.flakes[gBands.count++] = NotedFlake{cut, opacity, layer};
  return true;
}

void FinishFlakeBands() {
  if (gBands.noting) DrawNoted();
  gBands.count = 0;
  gBands.noting = false;
}

void ReleaseFlakeBands() {
  FreeAligned(gBands.flakes);
  FreeAligned(gBands.pieces);
  FreeAligned(gBands.first);
  gBands = Bands{nullptr, 0, 0, false, nullptr, 0, nullptr, 0};
}

int32_t FlakeBandBlocksHeld() {
  return (gBands.flakes != nullptr ? 1 : 0) + (gBands.pieces != nullptr ? 1 : 0) + (gBands.first != nullptr ? 1 : 0);
}
