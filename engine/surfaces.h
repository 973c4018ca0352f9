// The engine's surfaces: numbered 24-bit pixel buffers with an origin.
//
// Pixels are three bytes each in the order blue, green, red (as in a Windows
// DIB); rows run from the top down, each padded to a multiple of four bytes,
// so a surface w pixels wide has the pitch (w * 3 + 3) & ~3.
//
// The origin is the point of the surface that appears at the top left of the
// screen while the surface is shown: screen pixel (px, py) is surface pixel
// (originX + px, originY + py).
#ifndef SNOW_ENGINE_SURFACES_H
#define SNOW_ENGINE_SURFACES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace vengine {

// Largest width or height of a surface or an image that the engine accepts.
constexpr int32_t kMaxSurfaceSide = 16384;

int32_t SurfacePitch(int32_t width);

struct Surface {
  int32_t width = 0;
  int32_t height = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t pitch = 0;
  std::vector<uint8_t> bits;  // pitch * height bytes; empty while it has no pixels
  bool fromAllocSurfaceId = false;  // the id was handed out to the filter
};

// Ids start at kFirstSurfaceId and are never handed out twice, so a stale id
// can never reach a newer surface.
constexpr int32_t kFirstSurfaceId = 100;

class SurfaceTable {
 public:
  int32_t NewId(bool fromAllocSurfaceId);
  Surface* Find(int32_t id);
  const Surface* Find(int32_t id) const;
  // A zero-filled width x height buffer for the id; false for an unknown id or
  // a size outside 1..kMaxSurfaceSide. A buffer held before is released.
  bool AllocBits(int32_t id, int32_t width, int32_t height);
  // Resizes keeping the overlapping pixels.
  bool Resize(int32_t id, int32_t width, int32_t height);
  bool FreeBits(int32_t id);
  bool FreeId(int32_t id);
  size_t Count() const { return surfaces_.size(); }
  size_t CountFromAllocSurfaceId() const;
  // The bytes of every surface's pixels together.
  size_t PixelBytes() const;

 private:
  std::map<int32_t, Surface> surfaces_;
  int32_t nextId_ = kFirstSurfaceId;
};

}  // namespace vengine

#endif
