// The mirror surface: BindMirrorSurface and the copy or marking that the
// drawing hook runs for it.
#ifndef SNOW_RENDER_MIRROR_H
#define SNOW_RENDER_MIRROR_H

#include <cstdint>

#include "snow/mirror_modes.h"

// Copies the rectangle (widened to the 8-pixel grid) of the mirror into the
// screen surface and the overlay and marks changed pixels in the coverage
// map, or only marks, as the mode says. Everything is cut to the screen and
// to the two surfaces, so nothing outside a buffer is touched.
void SyncMirrorRect(int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height);

#endif
