// Area-averaged down-scaling of exported pictures: exact means, and a
// flake that keeps its light wherever it falls between the coarser pixels.
#include <gtest/gtest.h>

#include <numeric>

#include "tools/preview/output/picture_scaling.h"

namespace preview {
namespace {

vengine::RgbImage Grey(int width, int height, const std::vector<uint8_t>& values) {
  vengine::RgbImage image{width, height, {}};
  for (uint8_t v : values) image.rgb.insert(image.rgb.end(), {v, v, v});
  return image;
}

std::vector<uint8_t> Reds(const vengine::RgbImage& image) {
  std::vector<uint8_t> reds;
  for (size_t i = 0; i < image.rgb.size(); i += 3) reds.push_back(image.rgb[i]);
  return reds;
}

struct SideCase {
  int32_t side;
  double scale;
  bool even;
  int32_t scaled;
};

TEST(ScaledSide, RoundsToWholeAndForVideosToEvenPixels) {
  const SideCase cases[] = {
      {1920, 0.5, false, 960}, {1080, 0.5, true, 540}, {1280, 0.333, true, 426}, {720, 0.333, true, 240},
      {1281, 0.5, false, 641}, {1281, 0.5, true, 640},  {5, 0.01, false, 1},      {5, 0.01, true, 2},
      {641, 1, true, 641},     {640, 0.75, false, 480},
  };
  for (const SideCase& c : cases)
    EXPECT_EQ(ScaledSide(c.side, c.scale, c.even), c.scaled) << c.side << " x " << c.scale << (c.even ? " even" : "");
}

TEST(PictureScaler, GivesTheMeanOfWhatEachPixelCovers) {
  // Halving: each pixel the mean of a 2 x 2 block, rounded.
  const vengine::RgbImage halved =
      PictureScaler(4, 2, 2, 1).Scale(Grey(4, 2, {0, 10, 200, 201, 20, 31, 255, 255}));
  EXPECT_EQ(Reds(halved), (std::vector<uint8_t>{15, 228}));
  // Three into two: the middle pixel is shared half and half.
  EXPECT_EQ(Reds(PictureScaler(3, 1, 2, 1).Scale(Grey(3, 1, {0, 90, 180}))), (std::vector<uint8_t>{30, 150}));
  // The channels apart.
  vengine::RgbImage colour{2, 1, {255, 0, 10, 0, 255, 20}};
  EXPECT_EQ(PictureScaler(2, 1, 1, 1).Scale(colour).rgb, (std::vector<uint8_t>{128, 128, 15}));
  // A smooth ramp stays a smooth ramp, every step the same size.
  std::vector<uint8_t> ramp(256);
  std::iota(ramp.begin(), ramp.end(), 0);
  const std::vector<uint8_t> quarter = Reds(PictureScaler(256, 1, 64, 1).Scale(Grey(256, 1, ramp)));
  for (size_t i = 1; i < quarter.size(); ++i) EXPECT_EQ(quarter[i] - quarter[i - 1], 4) << i;
}

// A one-pixel flake moving across a 60-pixel row scaled to 25: its light
// is never lost between the coarse pixels (sampling would drop it at most
// positions and let it blink as it falls).
TEST(PictureScaler, AFlakeKeepsItsLightWhereverItFalls) {
  const PictureScaler scaler(60, 1, 25, 1);
  for (int x = 0; x < 60; ++x) {
    std::vector<uint8_t> row(60, 0);
    row[x] = 240;
    const std::vector<uint8_t> scaled = Reds(scaler.Scale(Grey(60, 1, row)));
    const int light = std::accumulate(scaled.begin(), scaled.end(), 0);
    EXPECT_NEAR(light, 240 * 25 / 60, 1) << "flake at " << x;
  }
}

TEST(PictureScaler, TheSameSizeGivesThePictureAsItIs) {
  const vengine::RgbImage picture = Grey(3, 2, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(PictureScaler(3, 2, 3, 2).Scale(picture).rgb, picture.rgb);
}

}  // namespace
}  // namespace preview
