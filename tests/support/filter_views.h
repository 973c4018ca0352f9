// What the filter's tests read back out of the filter and the engine:
// a flake's fields as one comparable value, copies of the flake image
// slots, a pixel of a surface, painted surfaces, flakes put where a test
// wants them drawn, and a row copier that records every copy before
// passing it on.
#ifndef SNOW_TESTS_SUPPORT_FILTER_VIEWS_H
#define SNOW_TESTS_SUPPORT_FILTER_VIEWS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/surfaces.h"
#include "plugin/filter_state.h"
#include "render/row_copiers.h"

namespace filter_views {

// Numbers in expected call-log lines.
inline std::string N(int64_t n) { return std::to_string(n); }

// Every field of a flake, in record order, so that EXPECT_EQ shows them all.
inline auto FlakeFields(const Flake& f) {
  return std::make_tuple(f.x, f.y, f.dx, f.dy, f.prevX, f.prevY, f.opacity, f.delay);
}

// The overlay's pixel bytes, row after row, without the row padding.
inline std::vector<uint8_t> OverlayPixels() {
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < gState->height; ++y) {
    const uint8_t* row = gState->overlayBits + y * gState->overlayPitch;
    pixels.insert(pixels.end(), row, row + 3 * gState->width);
  }
  return pixels;
}

// Where a test puts a flake for the next frame, which draws it there.
struct FlakePlace {
  int32_t x, y;
};

// Places on a width x height screen's last columns and rows, for flakes of
// the given side: on the right edge, on the bottom edge, and across the
// bottom right corner, half past both edges.
inline std::vector<FlakePlace> PlacesAlongRightAndBottomEdges(int32_t width, int32_t height, int32_t side) {
  return {{width - side, 5}, {20, height - side}, {width - side / 2, height - side / 2}};
}

// Puts the first flakes of the array at the places, falling straight down.
inline void PlaceFlakes(Flake* flakes, const std::vector<FlakePlace>& places) {
  for (size_t i = 0; i < places.size(); ++i) {
    flakes[i].x = places[i].x;
    flakes[i].y = places[i].y;
    flakes[i].dx = 0;
  }
}

// A flake image slot as a test compares it: pointer, size and alpha bytes.
struct SlotCopy {
  const uint8_t* alpha;
  int32_t width, height;
  std::vector<uint8_t> bytes;
  bool operator==(const SlotCopy& o) const {
    return alpha == o.alpha && width == o.width && height == o.height && bytes == o.bytes;
  }
};

inline std::vector<uint8_t> SlotBytes(int slot) {
  const FlakeImage& image = gFlakeImages[slot];
  if (image.alpha == nullptr) return {};
  return std::vector<uint8_t>(image.alpha, image.alpha + static_cast<size_t>(image.width) * image.height);
}

inline std::vector<SlotCopy> CopySlots() {
  std::vector<SlotCopy> slots;
  for (int i = 0; i < kFlakeImageSlots; ++i)
    slots.push_back({gFlakeImages[i].alpha, gFlakeImages[i].width, gFlakeImages[i].height, SlotBytes(i)});
  return slots;
}

// The first byte of pixel (x, y) of an engine surface.
inline uint8_t* PixelOf(vengine::Surface& s, int32_t x, int32_t y) {
  return s.bits.data() + static_cast<size_t>(y) * s.pitch + static_cast<size_t>(x) * 3;
}

// The bytes of the w x h pixels at (x, y) of a surface, rows without padding.
inline std::vector<uint8_t> SurfacePixels(const vengine::Surface& surface, int32_t x, int32_t y, int32_t w,
                                          int32_t h) {
  std::vector<uint8_t> bytes;
  for (int32_t row = y; row < y + h; ++row) {
    const uint8_t* start = surface.bits.data() + static_cast<size_t>(row) * surface.pitch + static_cast<size_t>(x) * 3;
    bytes.insert(bytes.end(), start, start + static_cast<size_t>(w) * 3);
  }
  return bytes;
}

// Every byte of a surface, padding included, from its position: byte i is
// (i * step + i / period + salt) & 0x7F. Below 128, so that the white of a
// flake never occurs in it; step and period keep each suite's pictures.
inline void PaintSurface(vengine::Surface& surface, uint32_t step, uint32_t period, uint8_t salt) {
  for (size_t i = 0; i < surface.bits.size(); ++i)
    surface.bits[i] = static_cast<uint8_t>((i * step + i / period + salt) & 0x7F);
}

// A 24-bit picture with its own pitch, in a buffer of exactly height x pitch
// bytes so that the sanitizer build sees any access past its end. Byte i
// starts as (i * step + i / period + seed) & 0xFF; step and period keep each
// suite's pictures.
struct PitchedPicture {
  int32_t width;
  int32_t height;
  int32_t pitch;
  std::vector<uint8_t> bytes;
  uint8_t* Pixel(int32_t x, int32_t y) { return bytes.data() + static_cast<size_t>(y) * pitch + 3 * x; }
};

inline PitchedPicture MakePitchedPicture(int32_t width, int32_t height, int32_t pitch, uint8_t seed, uint32_t step,
                                         uint32_t period) {
  PitchedPicture p{width, height, pitch, std::vector<uint8_t>(static_cast<size_t>(height) * pitch)};
  for (size_t i = 0; i < p.bytes.size(); ++i) p.bytes[i] = static_cast<uint8_t>(i * step + i / period + seed);
  return p;
}

// One call of one of the filter's row copiers, with the priority class in
// force and the copier the filter called.
struct CopyCall {
  uint8_t* dst;
  int32_t x, y, width, height;
  const uint8_t* src;
  int32_t srcX, srcY, dstPitch, srcPitch;
  uint32_t priorityClass;
  RowCopier copier;  // what gRowCopier or gCachedRowCopier held
  bool cached;       // called through gCachedRowCopier
};

// Puts itself in the places of gRowCopier and gCachedRowCopier: every copy
// is recorded (with the priority class that priorityNow reports), onCopy
// runs, and the copy goes on to the copier that the filter had in that
// place (unless forwardCopies is off: then nothing is copied). One at a
// time, as the copiers are.
class CopyRecorder {
 public:
  void Install(std::function<uint32_t()> priorityNow = [] { return 0u; }) {
    Current() = this;
    priorityNow_ = std::move(priorityNow);
    forward_ = gRowCopier;
    forwardCached_ = gCachedRowCopier;
    gRowCopier = &RecordWhole;
    gCachedRowCopier = &RecordCached;
    calls.clear();
  }
  void Uninstall() {
    if (forward_ != nullptr) gRowCopier = forward_;
    if (forwardCached_ != nullptr) gCachedRowCopier = forwardCached_;
    forward_ = nullptr;
    forwardCached_ = nullptr;
    onCopy = nullptr;
    forwardCopies = true;
    calls.clear();
    Current() = nullptr;
  }
  bool Installed() const { return forward_ != nullptr; }

  std::vector<CopyCall> calls;
  std::function<void()> onCopy;
  bool forwardCopies = true;

 private:
  static CopyRecorder*& Current() {
    static CopyRecorder* current = nullptr;
    return current;
  }
  static void Record(bool cached, uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                     const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch, int32_t srcPitch) {
    CopyRecorder& self = *Current();
    const RowCopier copier = cached ? self.forwardCached_ : self.forward_;
    self.calls.push_back(
        CopyCall{dst, x, y, width, height, src, srcX, srcY, dstPitch, srcPitch, self.priorityNow_(), copier, cached});
    if (self.onCopy) self.onCopy();
    if (self.forwardCopies) copier(dst, x, y, width, height, src, srcX, srcY, dstPitch, srcPitch);
  }
  static void RecordWhole(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* src,
                          int32_t srcX, int32_t srcY, int32_t dstPitch, int32_t srcPitch) {
    Record(false, dst, x, y, width, height, src, srcX, srcY, dstPitch, srcPitch);
  }
  static void RecordCached(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* src,
                           int32_t srcX, int32_t srcY, int32_t dstPitch, int32_t srcPitch) {
    Record(true, dst, x, y, width, height, src, srcX, srcY, dstPitch, srcPitch);
  }

  std::function<uint32_t()> priorityNow_;
  RowCopier forward_ = nullptr;
  RowCopier forwardCached_ = nullptr;
};

}  // namespace filter_views

#endif
