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

uint8_t* ScreenPictureBits() {
  const FilterState& s = *gState;
  if (s.screenBits == nullptr || s.screenX < 0 || s.screenY < 0) return nullptr;
  // Pointer-wide, as every row offset: on 64-bit builds a 32-bit product
  // would wrap before it reaches the pointer.
  return s.screenBits + static_cast<uintptr_t>(s.screenY) * static_cast<uint32_t>(s.screenPitch) +
         3u * static_cast<uintptr_t>(s.screenX);
}
