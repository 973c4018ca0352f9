// A coarse picture of the coverage map: for every cell of 16 x 16 pixels
// the OR of the cell's coverage words. Compositing asks it whether a
// flake's rectangle meets any layer bit or exclusion mark at all; where it
// meets none, the flake takes the step without a map, which gives the same
// bytes because every word there holds nothing that step would look at.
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

// The OR of the map's words over every cell that meets the rectangle at
// (x, y), width x height (on the screen, not empty): a superset of the
// bits of every word inside it. All bits set without a summary.
uint32_t CoverageSummaryOver(int32_t x, int32_t y, int32_t width, int32_t height);

// The summary as it should be, cell by cell, recomputed from the map now;
// false when a cell differs (or the map and summary disagree on being
// there). For the tests' invariant checks.
bool CoverageSummaryMatchesMap();

#endif
