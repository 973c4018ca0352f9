#include "tools/preview/output/frame_image.h"

#include "engine/png_images.h"

namespace preview {

bool WriteRgbPng(const std::string& path, const vengine::RgbImage& image, std::string* error) {
  vengine::PngImage png;
  png.width = image.width;
  png.height = image.height;
  png.channels = 3;
  png.pixels = image.rgb;
  return vengine::WritePngFile(path, png, error, vengine::PngCompression::Fast);
}

}  // namespace preview
