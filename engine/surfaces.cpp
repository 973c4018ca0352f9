#include "engine/surfaces.h"

#include <algorithm>
#include <cstring>

namespace vengine {

int32_t SurfacePitch(int32_t width) { return (width * 3 + 3) & ~3; }

namespace {

bool IsSaneSize(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

}  // namespace

int32_t SurfaceTable::NewId(bool fromAllocSurfaceId) {
  const int32_t id = nextId_++;
  surfaces_[id].fromAllocSurfaceId = fromAllocSurfaceId;
  return id;
}

Surface* SurfaceTable::Find(int32_t id) {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : &it->second;
}

const Surface* SurfaceTable::Find(int32_t id) const {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : &it->second;
}

bool SurfaceTable::AllocBits(int32_t id, int32_t width, int32_t height) {
  Surface* surface = Find(id);
  if (surface == nullptr || !IsSaneSize(width, height)) return false;
  surface->width = width;
  surface->height = height;
  surface->pitch = SurfacePitch(width);
  // A fresh vector rather than assign(): the old buffer goes away, as it does
  // in the engine, so a stale pointer into it is caught by the sanitizers.
  surface->bits = std::vector<uint8_t>(static_cast<size_t>(surface->pitch) * height, 0);
  return true;
}

bool SurfaceTable::Resize(int32_t id, int32_t width, int32_t height) {
  Surface* surface = Find(id);
  if (surface == nullptr || !IsSaneSize(width, height)) return false;
  const int32_t pitch = SurfacePitch(width);
  std::vector<uint8_t> bits(static_cast<size_t>(pitch) * height, 0);
  if (!surface->bits.empty()) {
    const int32_t rows = std::min(height, surface->height);
    const size_t rowBytes = static_cast<size_t>(std::min(width, surface->width)) * 3;
    for (int32_t row = 0; row < rows; ++row) {
      std::memcpy(bits.data() + static_cast<size_t>(row) * pitch,
                  surface->bits.data() + static_cast<size_t>(row) * surface->pitch, rowBytes);
    }
  }
  surface->width = width;
  surface->height = height;
  surface->pitch = pitch;
  surface->bits = std::move(bits);
  return true;
}

bool SurfaceTable::FreeBits(int32_t id) {
  Surface* surface = Find(id);
  if (surface == nullptr || surface->bits.empty()) return false;
  surface->bits = std::vector<uint8_t>();
  surface->width = 0;
  surface->height = 0;
  surface->pitch = 0;
  return true;
}

bool SurfaceTable::FreeId(int32_t id) { return surfaces_.erase(id) != 0; }

size_t SurfaceTable::CountFromAllocSurfaceId() const {
  return static_cast<size_t>(std::count_if(surfaces_.begin(), surfaces_.end(),
                                           [](const auto& entry) { return entry.second.fromAllocSurfaceId; }));
}

size_t SurfaceTable::PixelBytes() const {
  size_t bytes = 0;
  for (const auto& [id, surface] : surfaces_) bytes += surface.bits.size();
  return bytes;
}

}  // namespace vengine
