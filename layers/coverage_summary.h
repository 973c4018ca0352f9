// A coarse picture of the coverage map: for every cell of 16 x 16 pixels
// the OR and the AND of the cell's coverage words. Compositing asks it
// whether the words under a flake's rectangle agree on every layer bit and
// exclusion mark that the blend looks at; where they do, the flake takes
// the step without a map, every pixel faded by the layers of that one
// word, which gives the same bytes because the blend would find the same
// bits in every word there.
//
// The cells must never miss a bit of the map, so the map is changed only
// together with its summary: every routine that writes map words refreshes
// the cells over the rectangle it wrote, and the map is made and freed only
// here and in layers/layer_region.
#ifndef SNOW_LAYERS_COVERAGE_SUMMARY_H
#define SNOW_LAYERS_COVERAGE_SUMMARY_H

#include <cstdint>

constexpr int32_t kSummaryCellPixels = 16;  // a cell's width and height

// Makes the cells for a map of zeros of the screen's size. Without the
// heap's block there is no summary, and every query answers "all bits".
void MakeCoverageSummary();
void ReleaseCoverageSummary();
bool CoverageSummaryHeld();

// Recomputes from the map every cell that meets the rectangle of columns
// x0..x1-1 and rows y0..y1-1 (cut to the screen).
void RefreshCoverageSummary(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

// Over every cell that meets a rectangle: any, the OR of the map's words,
// holds every bit of every word inside it; all, their AND, only bits that
// every word inside it holds.
struct CoverageBits {
  uint32_t any;
  uint32_t all;
};
// The cells over the rectangle at (x, y), width x height (on the screen, not
// empty). Without a summary any has every bit and all none.
CoverageBits CoverageSummaryOver(int32_t x, int32_t y, int32_t width, int32_t height);

// The summary as it should be, cell by cell, recomputed from the map now;
// false when a cell differs (or the map and summary disagree on being
// there). For the tests' invariant checks.
bool CoverageSummaryMatchesMap();

#endif
