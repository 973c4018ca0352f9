// Making an exported picture smaller by area averaging: each pixel of the
// smaller picture is the mean of the part of the screen it covers, the
// pixels on its edges counted by the share of them it covers.
//
// Snow is small bright points on a dark or smooth sky. Sampling (nearest
// or bilinear) would keep a flake only when a sample lands on it, so small
// flakes would blink on and off as they fall; filters with negative lobes
// (bicubic, Lanczos) ring around them, drawing dark halos on the sky and
// giving the GIF more colours to dither. The area mean keeps every flake's
// light: a flake becomes a smaller, dimmer dot that moves smoothly, and a
// smooth sky stays smooth.
//
// Integer sums throughout, rounded once at the end, so the same picture
// always gives the same bytes on every build.
#ifndef SNOW_PREVIEW_OUTPUT_PICTURE_SCALING_H
#define SNOW_PREVIEW_OUTPUT_PICTURE_SCALING_H

#include <cstdint>
#include <vector>

#include "engine/surface_drawing.h"

namespace preview {

// The size of a picture of `side` pixels made `scale` times as large
// (0 < scale <= 1): rounded to the nearest whole pixel, at least 1, and
// when even is set to the nearest even number, at least 2 (as a video's
// pictures must be). A scale of 1 keeps the side as it is, odd or not.
int32_t ScaledSide(int32_t side, double scale, bool even);

// The area-averaged down-scaling of pictures of one size to a smaller (or
// equal) one, with the weights worked out once.
class PictureScaler {
 public:
  PictureScaler(int32_t fromWidth, int32_t fromHeight, int32_t toWidth, int32_t toHeight);
  // picture must be fromWidth x fromHeight; an equal size returns it as it is.
  vengine::RgbImage Scale(const vengine::RgbImage& picture) const;

 private:
  // One source pixel's share of one target pixel, in 1/to of a source
  // pixel's side: the shares of one target pixel add up to `from`.
  struct Share {
    int32_t source = 0;
    uint32_t weight = 0;
  };
  // Each target pixel's shares, in order, with where they start.
  struct Axis {
    std::vector<Share> shares;
    std::vector<size_t> first;  // to + 1 entries
    uint32_t total = 0;         // the sum of one target pixel's weights
  };
  static Axis AxisFor(int32_t from, int32_t to);

  int32_t fromWidth_, fromHeight_, toWidth_, toHeight_;
  Axis columns_, rows_;
};

}  // namespace preview

#endif
