// The restore pass of a frame: the screen surface copied back over every
// flake's last rectangle, cut to the screen and widened to the 8-pixel
// grid, before any flake is drawn again.
//
// The screen surface does not change during the pass and the pass writes
// nothing but copies of it, so a block of 8 pixels on a row that one
// rectangle has restored holds the same bytes whichever rectangle copies it
// again. By default the pass therefore copies each block at most once: the
// union of the rectangles' blocks, through the same copier. The bytes that
// reach the overlay are those of copying every rectangle.
//
// Two ways to find that union. With few flakes, a map of done blocks that
// each rectangle consults and marks row by row (its cost follows the
// flakes and their rows), the rectangles taken by their top rows, top to
// bottom, so that the copies move down the screen surface and the overlay
// rather than all over them. With many, each rectangle only adds or takes
// away one at each of its four corners in a grid of counts; one sweep down
// the screen then sums the counts down and along the rows, and every block
// whose sum is not zero is covered (a few steps a flake, whatever its
// size, and then a cost that follows the screen's blocks). Rows whose
// covered blocks are alike are copied together, one copy per run of
// blocks.
#ifndef SNOW_RENDER_RESTORE_PASS_H
#define SNOW_RENDER_RESTORE_PASS_H

#include <cstdint>

enum class RestoreMode {
  EachBlockOnce,         // the union of the blocks, found the cheaper way
  EachBlockOnceByFlake,  // the union, always through the map of done blocks, in flake order
  EachBlockOnceInRowOrder,  // the union, always through the map, rectangles by their top rows
  EachBlockOnceBySums,   // the union, always through the counts
  EveryRectangle,        // copy every rectangle whole
};

// The mode of the pass; tests and benchmarks may force EveryRectangle.
extern RestoreMode gRestoreMode;

// The pass over every flake of the shown layers, then EndMmx. Needs the
// screen surface's pixels.
void RestoreFlakeRects();

// Frees the map of restored blocks and the counts, which the first pass of
// a screen size allocates (without the counts the pass uses the map,
// without the map it copies every rectangle).
void ReleaseRestoreMap();
// Heap blocks held for the pass: the map, the counts, both or none.
int32_t RestoreBlocksHeld();

// Whether the pass over this many shown flakes sums counts rather than
// marking the map (RestoreMode::EachBlockOnce).
bool RestoreSumsCounts(int64_t shownFlakes);

#endif
