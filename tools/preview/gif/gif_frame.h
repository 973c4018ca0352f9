// A frame of a GIF animation as its indices, without the file: the frame
// reduced to its palette (QuantiseGifFrame), exactly as if it were stored
// whole, and the part of it that is stored after the frame before
// (StoredGifPartOf): the rectangle around what shows another colour, the
// pixels in it that show the same colour made transparent. Written to a
// file by giflib in the previewer (tools/preview/output/gif_animation.h)
// and by the page's GIF writer, so both store the same pixels.
#ifndef SNOW_PREVIEW_GIF_GIF_FRAME_H
#define SNOW_PREVIEW_GIF_GIF_FRAME_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/surface_drawing.h"
#include "tools/preview/gif/gif_palette.h"

namespace preview {

// A frame reduced to a table of 256 colours.
struct QuantisedGifFrame {
  int width = 0;
  int height = 0;
  std::vector<GifColour> palette;  // 256 entries
  std::vector<uint8_t> indices;    // width * height, rows from the top
};
// palette: the frame's, from GifPalette::KeepOrChoose in frame order.
bool QuantiseGifFrame(const vengine::RgbImage& frame, const GifPalette& palette, QuantisedGifFrame* out,
                      std::string* error);

// No palette index stands for "as before".
constexpr int kNoTransparentIndex = -1;

// The part of a frame that is stored: a rectangle of the frame and, when
// one is free, a palette index that stands for "as before".
struct StoredGifPart {
  int left = 0, top = 0, width = 0, height = 0;
  int transparent = kNoTransparentIndex;
  std::vector<uint8_t> indices;  // width * height
};

// previous: the frame shown before this one (of the same size), or null to
// store the whole frame. Inside the rectangle around every pixel whose
// colour differs from previous, unchanged pixels take the lowest index that
// no changed pixel there uses, made transparent; when all 256 are used,
// they keep their own index, which shows the same colour. A frame equal to
// the one before stores one pixel, since a GIF frame cannot be empty.
StoredGifPart StoredGifPartOf(const QuantisedGifFrame& frame, const QuantisedGifFrame* previous);

// The delay of frame index (from 0) of an animation whose frames are due
// every frameIntervalMs: the 1/100 s from the time frame index is shown,
// rounded, to the time the next one is, rounded, so that the delays up to
// any frame add up to its time to within 5 ms (42 ms a frame gives 4, 4, 5,
// 4, 4, 4, 4, 5, ...).
int RealTimeGifDelay(int64_t index, int frameIntervalMs);

}  // namespace preview

#endif
