#include "engine/surface_drawing.h"

#include <algorithm>
#include <cstring>

namespace vengine {

bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
bool operator!=(const Rgb& a, const Rgb& b) { return !(a == b); }

bool operator==(const PixelRect& a, const PixelRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

RgbImage SolidImage(int32_t width, int32_t height, Rgb colour) {
  RgbImage image;
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  const size_t bytes = static_cast<size_t>(width) * height * 3;
  // A grey (black, mostly: a cleared screen) is one byte throughout.
  if (colour.r == colour.g && colour.g == colour.b) {
    image.rgb.assign(bytes, colour.r);
    return image;
  }
  image.rgb.resize(bytes);
  for (size_t i = 0; i < bytes; i += 3) {
    image.rgb[i] = colour.r;
    image.rgb[i + 1] = colour.g;
    image.rgb[i + 2] = colour.b;
  }
  return image;
}

namespace {

// Clipping in 64 bits: callers pass whatever a script or a filter produced,
// and x + width must not overflow.
void ClipSpan(int64_t start, int64_t length, int64_t limit, int64_t* outStart, int64_t* outLength) {
  const int64_t begin = std::max<int64_t>(start, 0);
  const int64_t end = std::min<int64_t>(start + std::max<int64_t>(length, 0), limit);
  *outStart = begin;
  *outLength = std::max<int64_t>(end - begin, 0);
}

uint8_t* PixelPointer(Surface& surface, int64_t x, int64_t y) {
  return surface.bits.data() + static_cast<size_t>(y) * surface.pitch + static_cast<size_t>(x) * 3;
}

bool Inside(const Surface& surface, int64_t x, int64_t y) {
  return !surface.bits.empty() && x >= 0 && y >= 0 && x < surface.width && y < surface.height;
}

}  // namespace

PixelRect ClipToSurface(const Surface& surface, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (surface.bits.empty()) return PixelRect{0, 0, 0, 0};
  int64_t left, top, clippedWidth, clippedHeight;
  ClipSpan(x, width, surface.width, &left, &clippedWidth);
  ClipSpan(y, height, surface.height, &top, &clippedHeight);
  if (clippedWidth == 0 || clippedHeight == 0) return PixelRect{0, 0, 0, 0};
  return PixelRect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                   static_cast<int32_t>(clippedWidth), static_cast<int32_t>(clippedHeight)};
}

PixelRect FillRect(Surface& surface, int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour) {
  const PixelRect rect = ClipToSurface(surface, x, y, width, height);
  for (int32_t row = 0; row < rect.height; ++row) {
    uint8_t* pixel = PixelPointer(surface, rect.x, rect.y + row);
    for (int32_t column = 0; column < rect.width; ++column, pixel += 3) {
      pixel[0] = colour.b;
      pixel[1] = colour.g;
      pixel[2] = colour.r;
    }
  }
  return rect;
}

PixelRect BlitImage(Surface& surface, int32_t x, int32_t y, const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() < static_cast<size_t>(image.width) * image.height * 3) {
    return PixelRect{0, 0, 0, 0};
  }
  const PixelRect rect = ClipToSurface(surface, x, y, image.width, image.height);
  for (int32_t row = 0; row < rect.height; ++row) {
    const int64_t sourceRow = int64_t{rect.y} + row - y;
    const int64_t sourceColumn = int64_t{rect.x} - x;
    const uint8_t* source =
        image.rgb.data() + static_cast<size_t>((sourceRow * image.width + sourceColumn) * 3);
    uint8_t* pixel = PixelPointer(surface, rect.x, rect.y + row);
    for (int32_t column = 0; column < rect.width; ++column, pixel += 3, source += 3) {
      pixel[0] = source[2];
      pixel[1] = source[1];
      pixel[2] = source[0];
    }
  }
  return rect;
}

void CopyRect(Surface& dest, int32_t destX, int32_t destY, const Surface& src, int32_t srcX,
              int32_t srcY, int32_t width, int32_t height) {
  if (&dest == &src || dest.bits.empty() || src.bits.empty()) return;
  // Offsets within the rectangle for which both the source and the
  // destination pixel exist.
  const int64_t firstColumn = std::max<int64_t>({0, -int64_t{srcX}, -int64_t{destX}});
  const int64_t endColumn = std::min<int64_t>(
      {int64_t{width}, int64_t{src.width} - srcX, int64_t{dest.width} - destX});
  const int64_t firstRow = std::max<int64_t>({0, -int64_t{srcY}, -int64_t{destY}});
  const int64_t endRow = std::min<int64_t>(
      {int64_t{height}, int64_t{src.height} - srcY, int64_t{dest.height} - destY});
  if (firstColumn >= endColumn) return;
  const size_t rowBytes = static_cast<size_t>(endColumn - firstColumn) * 3;
  for (int64_t row = firstRow; row < endRow; ++row) {
    const uint8_t* from = src.bits.data() + static_cast<size_t>(srcY + row) * src.pitch +
                          static_cast<size_t>(srcX + firstColumn) * 3;
    std::memcpy(PixelPointer(dest, destX + firstColumn, destY + row), from, rowBytes);
  }
}

std::optional<Rgb> PixelAt(const Surface& surface, int32_t x, int32_t y) {
  if (!Inside(surface, x, y)) return std::nullopt;
  const uint8_t* pixel =
      surface.bits.data() + static_cast<size_t>(y) * surface.pitch + static_cast<size_t>(x) * 3;
  return Rgb{pixel[2], pixel[1], pixel[0]};
}

bool SetPixel(Surface& surface, int32_t x, int32_t y, Rgb colour) {
  if (!Inside(surface, x, y)) return false;
  uint8_t* pixel = PixelPointer(surface, x, y);
  pixel[0] = colour.b;
  pixel[1] = colour.g;
  pixel[2] = colour.r;
  return true;
}

}  // namespace vengine
