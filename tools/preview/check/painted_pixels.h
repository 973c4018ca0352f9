// Which pixels of each engine surface a scene has drawn, so that a mirror
// copy that carries pixels nobody drew can be named.
//
// The filter's mirror copies whole 8-pixel blocks: a drawing at x = 60 is
// copied from x = 56, and what the mirror holds in the columns around the
// drawing goes onto the screen with it. A new surface is black, so such
// columns show as black bars unless the scene drew something there.
#ifndef SNOW_PREVIEW_CHECK_PAINTED_PIXELS_H
#define SNOW_PREVIEW_CHECK_PAINTED_PIXELS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/surface_drawing.h"

namespace preview {

// The columns, in screen pixels, of a run of a mirror copy: first to last.
struct ColumnRun {
  int32_t first = 0;
  int32_t last = 0;
};

// The rectangle that the mirror's copy of a drawn rectangle covers: x
// rounded down to a multiple of 8, the right edge up to one.
vengine::PixelRect WidenedToBlocks(const vengine::PixelRect& drawn);

// "56 to 59 and 260 to 263"
std::string DescribeColumns(const std::vector<ColumnRun>& runs);

class PaintedPixels {
 public:
  void AddSurface(int32_t id, int32_t width, int32_t height);
  // Marks the rectangle (already cut to the surface) as drawn.
  void MarkDrawn(int32_t id, const vengine::PixelRect& drawn);
  // The columns of the copy rectangle (overlay pixels, read from the mirror
  // at origin + pixel) that hold at least one pixel never drawn, within the
  // screen of the given size.
  std::vector<ColumnRun> UndrawnColumns(int32_t id, const vengine::PixelRect& copy, int32_t originX,
                                        int32_t originY, int32_t screenWidth, int32_t screenHeight) const;

 private:
  struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<bool> drawn;
  };
  std::map<int32_t, Surface> surfaces_;
};

}  // namespace preview

#endif
