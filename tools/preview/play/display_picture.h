// What the engine shows, as an RGB picture: the form in which frames leave
// a player for a file, a window texture or a comparison.
#ifndef SNOW_PREVIEW_PLAY_DISPLAY_PICTURE_H
#define SNOW_PREVIEW_PLAY_DISPLAY_PICTURE_H

#include "engine/surface_drawing.h"
#include "engine/surfaces.h"

namespace preview {

// The surface's pixels (blue, green, red, rows padded) as an RGB image.
vengine::RgbImage SurfaceToRgb(const vengine::Surface& surface);

}  // namespace preview

#endif
