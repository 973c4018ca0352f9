/*
 * Copies a surface row by row into a tightly packed picture, leaving out the row padding and
 * reversing the byte order within each pixel.
 */
#include "tools/preview/play/display_picture.h"

namespace preview {

vengine::RgbImage SurfaceToRgb(const vengine::Surface& surface) {
  vengine::RgbImage image;
  // A surface without area, or with fewer bytes than pitch times height, gives an empty image
  // rather than a read past its end.
  if (surface.width <= 0 || surface.height <= 0 ||
      surface.bits.size() < static_cast<size_t>(surface.pitch) * surface.height)
    return image;
  image.width = surface.width;
  image.height = surface.height;
  image.rgb.resize(static_cast<size_t>(surface.width) * surface.height * 3);
  uint8_t* out = image.rgb.data();
  for (int32_t y = 0; y < surface.height; ++y) {
    const uint8_t* row = &surface.bits[static_cast<size_t>(y) * surface.pitch];
    for (int32_t x = 0; x < surface.width; ++x, out += 3) {
      out[0] = row[x * 3 + 2];
      out[1] = row[x * 3 + 1];
      out[2] = row[x * 3];
    }
  }
  return image;
}

}  // namespace preview
