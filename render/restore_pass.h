// The restore pass of a frame: the screen surface copied back over every
// flake's last rectangle, cut to the screen and widened to the 8-pixel
// grid, before any flake is drawn again.
//
// The screen surface does not change during the pass and the pass writes
// nothing but copies of it, so a block of 8 pixels on a row that one
// rectangle has restored holds the same bytes whichever rectangle copies it
// again. By default the pass therefore copies each block at most once: each
// rectangle, through the same copier, copies only its blocks that no
// earlier rectangle of the pass has. The bytes that reach the overlay are
// those of copying every rectangle.
#ifndef SNOW_RENDER_RESTORE_PASS_H
#define SNOW_RENDER_RESTORE_PASS_H

#include <cstdint>

enum class RestoreMode {
  EachBlockOnce,   // skip the blocks already restored in the pass
  EveryRectangle,  // copy every rectangle whole
};

// The mode of the pass; tests and benchmarks may force EveryRectangle.
extern RestoreMode gRestoreMode;

// The pass over every flake of the shown layers, then EndMmx. Needs the
// screen surface's pixels.
void RestoreFlakeRects();

// Frees the map of restored blocks, which the first pass of a screen size
// allocates (without it, the pass copies every rectangle).
void ReleaseRestoreMap();
// Whether the map is held (one heap block).
bool RestoreMapHeld();

#endif
