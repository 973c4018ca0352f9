// PNG files of the pictures a run shows, written under a hidden temporary
// name and renamed into place only when whole, so that a run killed at any
// moment leaves no broken PNG under a frame's or a screenshot's name.
#ifndef SNOW_PREVIEW_OUTPUT_FRAME_IMAGE_H
#define SNOW_PREVIEW_OUTPUT_FRAME_IMAGE_H

#include <string>

#include "engine/surface_drawing.h"

namespace preview {

// Writes the picture as a whole PNG file (EncodePicturePng) under a hidden
// temporary name beside path and leaves it there, its name in tempPath, for
// the caller to rename when it is time. On failure no file is left and the
// error names path and the reason ("No space left on device").
bool WriteRgbPngBeside(const std::string& path, const vengine::RgbImage& image, std::string* tempPath,
                       std::string* error);

// The same, renamed to path at once.
bool WriteRgbPng(const std::string& path, const vengine::RgbImage& image, std::string* error);

}  // namespace preview

#endif
