/*
 * Wraps a picture's pixels as a three-channel PNG image and passes back the result and error of
 * the engine's encoder unchanged.
 */
#include "tools/preview/play/picture_png.h"

#include "engine/png_images.h"

namespace preview {

std::optional<std::vector<uint8_t>> EncodePicturePng(const vengine::RgbImage& picture, std::string* error) {
  vengine::PngImage png;
  png.width = picture.width;
  png.height = picture.height;
  png.channels = 3;
  png.pixels = picture.rgb;
  return vengine::EncodePng(png, error, vengine::PngCompression::Fast);
}

}  // namespace preview
