#include "layers/coverage_summary.h"

#include "plugin/filter_state.h"

namespace {

// One block: the cells' ORs, then their ANDs, row after row of cells.
struct Summary {
  uint32_t* any;
  uint32_t* all;
  int32_t columns, rows;  // cells across and down
};
Summary gSummary = {nullptr, nullptr, 0, 0};

int32_t CellsFor(int32_t pixels) { return (pixels + kSummaryCellPixels - 1) / kSummaryCellPixels; }

// The OR and the AND of the map's words in cell (cx, cy).
CoverageBits CellFromMap(int32_t cx, int32_t cy) {
  const FilterState& s = *gState;
  const int32_t x0 = cx * kSummaryCellPixels, y0 = cy * kSummaryCellPixels;
  const int32_t x1 = x0 + kSummaryCellPixels < s.width ? x0 + kSummaryCellPixels : s.width;
  const int32_t y1 = y0 + kSummaryCellPixels < s.height ? y0 + kSummaryCellPixels : s.height;
  CoverageBits bits = {0u, ~0u};
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t* row = s.coverage + static_cast<intptr_t>(y) * s.width;
    for (int32_t x = x0; x < x1; ++x) {
      bits.any |= row[x];
      bits.all &= row[x];
    }
  }
  return bits;
}

}  // namespace

void MakeCoverageSummary() {
  const FilterState& s = *gState;
  ReleaseCoverageSummary();
  if (s.width <= 0 || s.height <= 0) return;
  const int32_t columns = CellsFor(s.width), rows = CellsFor(s.height);
  const uint64_t cellCount = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows);
  const uint64_t bytes = 2u * cellCount * 4u;
  if (bytes > UINT32_MAX) return;
  uint32_t* cells = static_cast<uint32_t*>(AllocAligned(static_cast<uint32_t>(bytes)));
  if (cells == nullptr) return;
  // Zero-filled, as the new map: both the ORs and the ANDs of its words.
  gSummary = Summary{cells, cells + cellCount, columns, rows};
}

void ReleaseCoverageSummary() {
  FreeAligned(gSummary.any);
  gSummary = Summary{nullptr, nullptr, 0, 0};
}

bool CoverageSummaryHeld() { return gSummary.any != nullptr; }

void RefreshCoverageSummary(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const FilterState& s = *gState;
  if (gSummary.any == nullptr || s.coverage == nullptr) return;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > s.width) x1 = s.width;
  if (y1 > s.height) y1 = s.height;
  if (x0 >= x1 || y0 >= y1) return;
  const int32_t cx0 = static_cast<int32_t>(x0 / kSummaryCellPixels);
  const int32_t cx1 = static_cast<int32_t>((x1 - 1) / kSummaryCellPixels);
  const int32_t cy0 = static_cast<int32_t>(y0 / kSummaryCellPixels);
  const int32_t cy1 = static_cast<int32_t>((y1 - 1) / kSummaryCellPixels);
  for (int32_t cy = cy0; cy <= cy1; ++cy)
    for (int32_t cx = cx0; cx <= cx1; ++cx) {
      const CoverageBits cell = CellFromMap(cx, cy);
      gSummary.any[cy * gSummary.columns + cx] = cell.any;
      gSummary.all[cy * gSummary.columns + cx] = cell.all;
    }
}

CoverageBits CoverageSummaryOver(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (gSummary.any == nullptr) return CoverageBits{~0u, 0u};
  const int32_t cx0 = x / kSummaryCellPixels, cx1 = (x + width - 1) / kSummaryCellPixels;
  const int32_t cy0 = y / kSummaryCellPixels, cy1 = (y + height - 1) / kSummaryCellPixels;
  CoverageBits bits = {0u, ~0u};
  for (int32_t cy = cy0; cy <= cy1; ++cy) {
    const uint32_t* any = gSummary.any + cy * gSummary.columns;
    const uint32_t* all = gSummary.all + cy * gSummary.columns;
    for (int32_t cx = cx0; cx <= cx1; ++cx) {
      bits.any |= any[cx];
      bits.all &= all[cx];
    }
  }
  return bits;
}

bool CoverageSummaryMatchesMap() {
  const FilterState& s = *gState;
  if (s.coverage == nullptr) return gSummary.any == nullptr;
  if (gSummary.any == nullptr) return true;  // no summary: every query says "any bit, none in all"
  if (gSummary.columns != CellsFor(s.width) || gSummary.rows != CellsFor(s.height)) return false;
  for (int32_t cy = 0; cy < gSummary.rows; ++cy)
    for (int32_t cx = 0; cx < gSummary.columns; ++cx) {
      const CoverageBits cell = CellFromMap(cx, cy);
      if (gSummary.any[cy * gSummary.columns + cx] != cell.any || gSummary.all[cy * gSummary.columns + cx] != cell.all)
        return false;
    }
  return true;
}
