#include "tools/preview/check/painted_pixels.h"

#include <algorithm>

namespace preview {

vengine::PixelRect WidenedToBlocks(const vengine::PixelRect& drawn) {
  const auto x = static_cast<uint32_t>(drawn.x);
  const uint32_t width = ((x & 7u) + static_cast<uint32_t>(drawn.width) + 7u) & ~7u;
  return {static_cast<int32_t>(x & ~7u), drawn.y, static_cast<int32_t>(width), drawn.height};
}

std::string DescribeColumns(const std::vector<ColumnRun>& runs) {
  std::string text;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) text += i + 1 == runs.size() ? " and " : ", ";
    text += std::to_string(runs[i].first);
    if (runs[i].last != runs[i].first) text += " to " + std::to_string(runs[i].last);
  }
  return text;
}

void PaintedPixels::AddSurface(int32_t id, int32_t width, int32_t height) {
  surfaces_[id] = Surface{width, height, std::vector<bool>(static_cast<size_t>(width) * height)};
}

void PaintedPixels::MarkDrawn(int32_t id, const vengine::PixelRect& drawn) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  Surface& surface = it->second;
  const int32_t right = std::min(surface.width, drawn.x + drawn.width);
  const int32_t bottom = std::min(surface.height, drawn.y + drawn.height);
  const int32_t left = std::max(0, drawn.x);
  if (left >= right) return;
  // A row at a time: filling a run of bits sets whole words.
  for (int32_t y = std::max(0, drawn.y); y < bottom; ++y) {
    const auto row = surface.drawn.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * surface.width);
    std::fill(row + left, row + right, true);
  }
}

std::vector<ColumnRun> PaintedPixels::UndrawnColumns(int32_t id, const vengine::PixelRect& copy, int32_t originX,
                                                     int32_t originY, int32_t screenWidth,
                                                     int32_t screenHeight) const {
  std::vector<ColumnRun> runs;
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return runs;
  const Surface& surface = it->second;
  auto drawnAt = [&](int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < surface.width && y < surface.height &&
           surface.drawn[static_cast<size_t>(y) * surface.width + static_cast<size_t>(x)];
  };
  const int64_t right = std::min<int64_t>(screenWidth, int64_t{copy.x} + copy.width);
  const int64_t bottom = std::min<int64_t>(screenHeight, int64_t{copy.y} + copy.height);
  for (int64_t px = std::max(0, copy.x); px < right; ++px) {
    bool undrawn = false;
    for (int64_t py = std::max(0, copy.y); py < bottom && !undrawn; ++py)
      undrawn = !drawnAt(originX + px, originY + py);
    if (!undrawn) continue;
    if (!runs.empty() && runs.back().last + 1 == px)
      runs.back().last = static_cast<int32_t>(px);
    else
      runs.push_back({static_cast<int32_t>(px), static_cast<int32_t>(px)});
  }
  return runs;
}

}  // namespace preview
