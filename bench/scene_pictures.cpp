/*
 * Computes each picture pixel by pixel from a formula, so the same arguments give the same bytes
 * and no state is kept between calls.
 */
#include "bench/scene_pictures.h"

#include <algorithm>
#include <cmath>

namespace snowbench {

std::vector<uint8_t> SoftFlake(int32_t size) {
  std::vector<uint8_t> alpha(static_cast<size_t>(size) * static_cast<size_t>(size));
  // An even size has its centre between pixels: size 8 gives 3.5, with a radius of 4.
  const double centre = (size - 1) / 2.0;
  const double radius = size / 2.0;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const double t = std::hypot(x - centre, y - centre) / radius;
      // The level reaches 1 at t = 0.375, which bounds the opaque core, and 0 at t = 1.
      const double level = std::clamp(1.6 * (1.0 - t), 0.0, 1.0);
      alpha[static_cast<size_t>(y) * size + x] = static_cast<uint8_t>(std::lround(255.0 * level));
    }
  }
  return alpha;
}

std::vector<uint8_t> WavyMask(int32_t width, int32_t height, int32_t phase) {
  std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double v = std::sin((x + 7.0 * phase) / 23.0) * std::cos((y + 3.0 * phase) / 17.0);
      // v stays within -1 to 1, so the sum fits a byte without a clamp.
      mask[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::lround(128.0 + 112.0 * v));
    }
  }
  return mask;
}

std::vector<uint8_t> SoftEllipseMask(int32_t width, int32_t height) {
  std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Dividing each axis by its half size turns the ellipse into a unit circle, with its rim at
      // t = 1.
      const double t = std::hypot((x - cx) / (width / 2.0), (y - cy) / (height / 2.0));
      // The steep factor keeps the edge narrow: full level is reached at t = 0.875.
      const double level = std::clamp(8.0 * (1.0 - t), 0.0, 1.0);
      mask[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::lround(255.0 * level));
    }
  }
  return mask;
}

}  // namespace snowbench
