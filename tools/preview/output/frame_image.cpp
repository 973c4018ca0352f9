#include "tools/preview/output/frame_image.h"

#include <optional>
#include <vector>

#include "tools/files/hidden_temp_file.h"
#include "tools/preview/play/picture_png.h"

namespace preview {

bool WriteRgbPngBeside(const std::string& path, const vengine::RgbImage& image, std::string* tempPath,
                       std::string* error) {
  std::string why;
  const std::optional<std::vector<uint8_t>> bytes = EncodePicturePng(image, &why);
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
