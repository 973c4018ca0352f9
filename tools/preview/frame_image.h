// Pictures of what the engine shows, as RGB images, and PNG files of them.
#ifndef SNOW_PREVIEW_FRAME_IMAGE_H
#define SNOW_PREVIEW_FRAME_IMAGE_H

#include <string>

#include "engine/surface_drawing.h"
#include "engine/surfaces.h"

namespace preview {

// The surface's pixels (blue, green, red, rows padded) as an RGB image.
vengine::RgbImage SurfaceToRgb(const vengine::Surface& surface);

bool WriteRgbPng(const std::string& path, const vengine::RgbImage& image, std::string* error);

}  // namespace preview

#endif
