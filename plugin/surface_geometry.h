// Where a host surface's picture lies, as the filter reads and keeps it.
#ifndef SNOW_PLUGIN_SURFACE_GEOMETRY_H
#define SNOW_PLUGIN_SURFACE_GEOMETRY_H

#include <cstdint>

#include "snow/host_interface.h"

struct SurfaceGeometry {
  SurfacePoint origin;
  SurfaceSize size;
};

// Asks the host for the surface's origin, then for its size.
SurfaceGeometry ReadSurfaceGeometry(int32_t id);

// Keeps the geometry as the adopted screen surface's: its origin, its
// pitch and its extent (gScreenExtent).
void StoreScreenGeometry(const SurfaceGeometry& screen);

// The adopted screen surface's pixel at (screenX, screenY), where the
// picture of the screen starts in it: the whole-screen exchanges and the
// stop copy work from here, so that they are cut by the overlay's sides
// (the screen's size) and not by the origin counted in the surface. Null
// without pixels, or for an origin left of or above the surface, which no
// surface that covers the screen from its origin has.
uint8_t* ScreenPictureBits();

#endif
