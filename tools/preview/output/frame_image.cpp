#include "tools/preview/output/frame_image.h"

#include <optional>
#include <vector>

#include "engine/png_images.h"
#include "tools/files/hidden_temp_file.h"

namespace preview {

bool WriteRgbPngBeside(const std::string& path, const vengine::RgbImage& image, std::string* tempPath,
                       std::string* error) {
  vengine::PngImage png;
  png.width = image.width;
  png.height = image.height;
  png.channels = 3;
  png.pixels = image.rgb;
  std::string why;
  const std::optional<std::vector<uint8_t>> bytes = vengine::EncodePng(png, &why, vengine::PngCompression::Fast);
  if (!bytes || !tool_files::WriteHiddenTempFile(path, bytes->data(), bytes->size(), tempPath, &why)) {
    *error = "cannot write " + path + ": " + why;
    return false;
  }
  return true;
}

bool WriteRgbPng(const std::string& path, const vengine::RgbImage& image, std::string* error) {
  std::string tempPath, why;
  if (!WriteRgbPngBeside(path, image, &tempPath, error)) return false;
  if (!tool_files::PlaceTempFile(tempPath, path, &why)) {
    *error = "cannot write " + path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace preview
