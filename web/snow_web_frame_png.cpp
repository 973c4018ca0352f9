// The page's frame download: the picture shown, as the PNG file that
// `snow-preview --out` writes of that frame and the window's screenshot
// (EncodePicturePng), encoded in the worker that played it.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/play/picture_png.h"

namespace {

std::vector<uint8_t> gFramePng;
std::string gFramePngError;

}  // namespace

extern "C" {

// The PNG file of width x height RGB pixels (rows from the top); null with
// the reason in snow_web_frame_png_error(). snow_web_frame_png_size() gives
// its length.
EMSCRIPTEN_KEEPALIVE const uint8_t* snow_web_frame_png(const uint8_t* rgb, int width, int height) {
  vengine::RgbImage picture;
  picture.width = width;
  picture.height = height;
  if (width > 0 && height > 0) picture.rgb.assign(rgb, rgb + size_t(width) * size_t(height) * 3);
  gFramePngError.clear();
  std::optional<std::vector<uint8_t>> png = preview::EncodePicturePng(picture, &gFramePngError);
  gFramePng = png ? std::move(*png) : std::vector<uint8_t>();
  return png ? gFramePng.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int snow_web_frame_png_size() { return static_cast<int>(gFramePng.size()); }
EMSCRIPTEN_KEEPALIVE const char* snow_web_frame_png_error() { return gFramePngError.c_str(); }

}  // extern "C"
