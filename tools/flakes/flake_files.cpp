/*
 * Turns a flake shape and size into file names, an encoded record and PNG bytes, with the PNG
 * built from the encoded record's pixels and not from the drawing.
 */
#include "tools/flakes/flake_files.h"

#include "engine/png_images.h"

namespace packer {

std::string FlakeName(FlakeShape shape, int32_t size) { return FlakeShapeName(shape) + std::to_string(size); }

std::string DefaultFlakeOutputPath(FlakeShape shape, int32_t size) { return FlakeName(shape, size) + kRecordExtension; }

std::optional<vengine::EncodedAlphaImage> EncodeFlake(FlakeShape shape, int32_t size) {
  // DrawFlake returns size * size bytes, so size serves as both width and height.
  const std::vector<uint8_t> alpha = DrawFlake(shape, size);
  return vengine::EncodeAlphaRecord(alpha.data(), size, size);
}

std::optional<std::vector<uint8_t>> FlakePngBytes(const vengine::EncodedAlphaImage& flake, int32_t size,
                                                  std::string* error) {
  const vengine::PngImage picture{size, size, 1, flake.quantised, false};
  return vengine::EncodePng(picture, error);
}

}  // namespace packer
