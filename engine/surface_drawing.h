// Pixel operations on surfaces, all clipped to the surfaces they touch, so a
// rectangle partly or wholly outside changes only what lies inside.
#ifndef SNOW_ENGINE_SURFACE_DRAWING_H
#define SNOW_ENGINE_SURFACE_DRAWING_H

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/surfaces.h"

namespace vengine {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};
bool operator==(const Rgb& a, const Rgb& b);
bool operator!=(const Rgb& a, const Rgb& b);

// A picture to draw: rows from the top, three bytes (red, green, blue) a
// pixel, no padding.
struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};
RgbImage SolidImage(int32_t width, int32_t height, Rgb colour);

// A rectangle as left, top, width, height.
struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
bool operator==(const PixelRect& a, const PixelRect& b);

// The part of (x, y, w, h) that lies inside the surface; width or height 0
// when nothing does.
PixelRect ClipToSurface(const Surface& surface, int32_t x, int32_t y, int32_t width, int32_t height);

// Each returns the rectangle of the surface that it changed.
PixelRect FillRect(Surface& surface, int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour);
PixelRect BlitImage(Surface& surface, int32_t x, int32_t y, const RgbImage& image);
// Copies the w x h rectangle at (srcX, srcY) of src to (destX, destY) of dest,
// pixel by pixel, skipping every pixel outside either surface.
void CopyRect(Surface& dest, int32_t destX, int32_t destY, const Surface& src, int32_t srcX,
              int32_t srcY, int32_t width, int32_t height);

std::optional<Rgb> PixelAt(const Surface& surface, int32_t x, int32_t y);
bool SetPixel(Surface& surface, int32_t x, int32_t y, Rgb colour);

}  // namespace vengine

#endif
