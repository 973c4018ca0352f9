// The mode of BindMirrorSurface: what the drawing hook does with what the
// engine draws into the mirror. 0 copies it onto the screen and keeps the
// snow off those pixels, 1 copies and lets the snow back, 2 and 3 only
// keep the snow off or let it back, copying nothing.
#ifndef SNOW_MIRROR_MODES_H
#define SNOW_MIRROR_MODES_H

#include <cstdint>

// Bit 0: clear the mark instead of setting it.
constexpr int32_t kMirrorClearsMark = 1;
// Bit 1: mark only, copy nothing.
constexpr int32_t kMirrorMarkOnly = 2;

#endif
