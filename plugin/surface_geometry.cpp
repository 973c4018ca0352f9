#include "plugin/surface_geometry.h"

#include "plugin/filter_state.h"

SurfaceGeometry ReadSurfaceGeometry(int32_t id) {
  SurfaceGeometry geometry = {{0, 0}, {0, 0}};
  gHost->GetSurfaceOrigin(&geometry.origin, id);
  gHost->GetSurfaceSize(&geometry.size, id);
  return geometry;
}

void StoreScreenGeometry(const SurfaceGeometry& screen) {
  gState->screenX = screen.origin.x;
  gState->screenY = screen.origin.y;
  gState->screenPitch = SurfacePitch(screen.size.width);
  gScreenExtent = {screen.size.width, screen.size.height};
}
