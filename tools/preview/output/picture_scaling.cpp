/*
 * Shrinks RGB pictures by area averaging in whole numbers. The constructor turns the two sizes
 * into tables of weights, one for columns and one for rows, and Scale reads them without changing
 * them, so one scaler serves many pictures of its size. Scale first sums along the rows into a
 * narrower picture of undivided sums, then adds those up down the columns and divides once at the
 * end.
 */
#include "tools/preview/output/picture_scaling.h"

#include <algorithm>
#include <cmath>

namespace preview {

int32_t ScaledSide(int32_t side, double scale, bool even) {
  if (scale >= 1) return side;
  // Halving before rounding and doubling after gives the nearest even number: side 45 at scale 0.5
  // is 22.5, so 11.25 rounds to 11 and the result is 22, where the plain case below gives 23.
  if (even) return std::max<int32_t>(2, 2 * static_cast<int32_t>(std::lround(side * scale / 2)));
  return std::max<int32_t>(1, static_cast<int32_t>(std::lround(side * scale)));
}

PictureScaler::Axis PictureScaler::AxisFor(int32_t from, int32_t to) {
  // Measured in 1/to of a source pixel, source pixel s spans [s*to,
  // (s+1)*to) and target pixel t spans [t*from, (t+1)*from): the overlaps
  // are whole numbers, and a target pixel's add up to from.
  Axis axis;
  // For from 5 and to 2, target 0 takes weights 2, 2, 1 from sources 0, 1, 2, and target 1 takes
  // 1, 2, 2 from sources 2, 3, 4. Both add up to 5, and first becomes 0, 3, 6.
  axis.total = static_cast<uint32_t>(from);
  axis.first.reserve(static_cast<size_t>(to) + 1);
  for (int64_t t = 0; t < to; ++t) {
    axis.first.push_back(axis.shares.size());
    const int64_t begin = t * from, end = (t + 1) * from;
    for (int64_t s = begin / to; s < from && s * to < end; ++s) {
      const int64_t overlap = std::min(end, (s + 1) * to) - std::max(begin, s * to);
      if (overlap > 0) axis.shares.push_back(Share{static_cast<int32_t>(s), static_cast<uint32_t>(overlap)});
    }
  }
  // The closing entry lets Scale read first[x + 1] for the last target pixel too.
  axis.first.push_back(axis.shares.size());
  return axis;
}

PictureScaler::PictureScaler(int32_t fromWidth, int32_t fromHeight, int32_t toWidth, int32_t toHeight)
    : fromWidth_(fromWidth),
      fromHeight_(fromHeight),
      toWidth_(toWidth),
      toHeight_(toHeight),
      columns_(AxisFor(fromWidth, toWidth)),
      rows_(AxisFor(fromHeight, toHeight)) {}

vengine::RgbImage PictureScaler::Scale(const vengine::RgbImage& picture) const {
  if (toWidth_ == fromWidth_ && toHeight_ == fromHeight_) return picture;
  // Rows first, then columns: a row's sums are at most 255 x 4096, the
  // picture's at most 255 x 4096 x 4096, which 64 bits hold with room.
  const size_t rowValues = static_cast<size_t>(toWidth_) * 3;
  std::vector<uint32_t> narrowed(rowValues * static_cast<size_t>(fromHeight_));
  for (int32_t y = 0; y < fromHeight_; ++y) {
    const uint8_t* source = picture.rgb.data() + static_cast<size_t>(y) * fromWidth_ * 3;
    uint32_t* out = narrowed.data() + static_cast<size_t>(y) * rowValues;
    for (int32_t x = 0; x < toWidth_; ++x) {
      uint32_t r = 0, g = 0, b = 0;
      for (size_t i = columns_.first[x]; i < columns_.first[x + 1]; ++i) {
        const uint8_t* pixel = source + static_cast<size_t>(columns_.shares[i].source) * 3;
        const uint32_t w = columns_.shares[i].weight;
        r += pixel[0] * w;
        g += pixel[1] * w;
        b += pixel[2] * w;
      }
      out[x * 3] = r;
      out[x * 3 + 1] = g;
      out[x * 3 + 2] = b;
    }
  }
  vengine::RgbImage scaled{toWidth_, toHeight_, std::vector<uint8_t>(rowValues * static_cast<size_t>(toHeight_))};
  const uint64_t total = uint64_t{columns_.total} * rows_.total;
  std::vector<uint64_t> sums(rowValues);
  for (int32_t y = 0; y < toHeight_; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (size_t i = rows_.first[y]; i < rows_.first[y + 1]; ++i) {
      const uint32_t* row = narrowed.data() + static_cast<size_t>(rows_.shares[i].source) * rowValues;
      const uint64_t w = rows_.shares[i].weight;
      for (size_t v = 0; v < rowValues; ++v) sums[v] += row[v] * w;
    }
    uint8_t* out = scaled.rgb.data() + static_cast<size_t>(y) * rowValues;
    // Adding half the total rounds to the nearest value; since the weights add up to total, the
    // result cannot pass 255.
    for (size_t v = 0; v < rowValues; ++v) out[v] = static_cast<uint8_t>((sums[v] + total / 2) / total);
  }
  return scaled;
}

}  // namespace preview
