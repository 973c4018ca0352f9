// Where a host surface's picture lies, as the filter reads and keeps it.
#ifndef SNOW_PLUGIN_SURFACE_GEOMETRY_H
#define SNOW_PLUGIN_SURFACE_GEOMETRY_H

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

#endif
