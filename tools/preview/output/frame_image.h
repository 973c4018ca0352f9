// PNG files of the pictures a run shows.
#ifndef SNOW_PREVIEW_OUTPUT_FRAME_IMAGE_H
#define SNOW_PREVIEW_OUTPUT_FRAME_IMAGE_H

#include <string>

#include "engine/surface_drawing.h"

namespace preview {

// Writes the picture as a PNG file (fast compression).
bool WriteRgbPng(const std::string& path, const vengine::RgbImage& image, std::string* error);

}  // namespace preview

#endif
