// A frame's flakes drawn in bands of rows.
//
// Drawn one after the other, many flakes land at random places of the
// overlay, the coverage map and the masks, far more than the caches hold,
// and the kernel waits on memory. So while the frame's update pass runs,
// DrawFlake only cuts each flake and notes it here; the update of every
// flake (its move, its fading, its Random calls, its respawn) stays where
// it was. At the end of the pass the overlay is drawn one band of rows at
// a time: each band takes the part of every noted flake that crosses it,
// in the order the flakes were noted, with the same kernels. A pixel lies
// in one band only, so it still takes its flakes in layer order and flake
// order, and its bytes are those of drawing every flake whole at once.
#ifndef SNOW_RENDER_FLAKE_BANDS_H
#define SNOW_RENDER_FLAKE_BANDS_H

#include <cstdint>

#include "render/draw_flake.h"

// Rows of a band; tests and benchmarks may change it (at least 1).
extern int32_t gBandRows;
constexpr int32_t kDefaultBandRows = 32;

// When a frame bands. With fewer flakes in the filter, on a smaller
// screen, or (needsCoverageMap) without a coverage map the banding does not
// pay, and the flakes are drawn in order, whole: the overlay rows they land
// on come fresh from the restore pass, still in the caches, and only the
// map's words and the masks' bytes, which no restore brings in, are worth
// keeping together. Tests may change it.
struct BandPolicy {
  int32_t fewestFlakes;
  int64_t fewestScreenPixels;
  bool needsCoverageMap;
};
constexpr BandPolicy kDefaultBandPolicy = {2048, 1024 * 768, true};
extern BandPolicy gBandPolicy;

// The most flakes noted at once. A frame with more draws what it has noted
// each time the notes fill (the order, so the bytes, stay the same), so the
// notes and band lists stay this size however many flakes a scene holds:
// otherwise they would be three times the flake arrays. Tests may lower it
// (at least 1).
constexpr int32_t kDefaultMostNotedFlakes = 1 << 16;
extern int32_t gMostNotedFlakes;

// Starts noting the frame's flakes (with Compositing::InBands and room for
// every flake of the filter; otherwise DrawFlake keeps drawing at once).
void BeginFlakeBands();
// While noting: keeps the cut flake and returns true. Otherwise false.
bool CollectFlakeForBands(int32_t layer, const CutFlake& cut, int32_t opacity);
// Draws every noted flake and stops noting.
void FinishFlakeBands();

// Frees the notes, which the first frame with flakes allocates and a frame
// with more flakes than they hold allocates again.
void ReleaseFlakeBands();
// Heap blocks held for the notes and the band lists (0 to 3).
int32_t FlakeBandBlocksHeld();

#endif
