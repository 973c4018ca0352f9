// How large the live window shows a scene: whole scales while they fit,
// fractions in hundredths below 1, and mouse positions back to pixels.
#include "tools/preview/window/window_fit.h"

#include <gtest/gtest.h>

namespace preview_test {
namespace {

using preview::FitScale;
using preview::PlacePicture;
using preview::WindowToPicture;

struct FitCase {
  int pictureWidth, pictureHeight, roomWidth, roomHeight;
  double wanted, expected;
};

class FitScaleTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitScaleTable, IsTheLargestThatFits) {
  const FitCase& c = GetParam();
  const double scale = FitScale(c.pictureWidth, c.pictureHeight, c.roomWidth, c.roomHeight, c.wanted);
  EXPECT_DOUBLE_EQ(scale, c.expected);
  // Whatever the room, a picture placed at that scale lies inside it.
  if (scale > preview::kSmallestScale && c.pictureWidth > 0) {
    const preview::PicturePlace place = PlacePicture(c.pictureWidth, c.pictureHeight, c.roomWidth, c.roomHeight, scale);
    EXPECT_LE(place.width, c.roomWidth);
    EXPECT_LE(place.height, c.roomHeight);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitScaleTable,
    ::testing::Values(FitCase{640, 480, 1600, 1000, 1, 1},      // fits as asked
                      FitCase{640, 480, 1600, 1000, 2, 2},      // 1280 x 960 fits
                      FitCase{640, 480, 1600, 1000, 3, 2},      // 1920 does not: the next whole scale
                      FitCase{640, 480, 1279, 1000, 2, 1},      // just short of 2: whole pixels, so 1
                      FitCase{1920, 1080, 1600, 1000, 1, 0.83}, // the display of the report
                      FitCase{1920, 1080, 960, 540, 1, 0.5},    // exactly half stays half
                      FitCase{640, 480, 320, 480, 1, 0.5},
                      FitCase{640, 480, 1600, 1000, 0.5, 0.5},  // a fraction asked for
                      FitCase{640, 480, 0, 0, 1, 0.01},         // no room: the smallest scale
                      FitCase{0, 480, 800, 600, 2, 2}));        // no picture yet: as asked

TEST(PlacePicture, CentresAndRoundsToWholePixels) {
  const preview::PicturePlace place = PlacePicture(640, 480, 800, 600, 1);
  EXPECT_EQ(place.x, 80);
  EXPECT_EQ(place.y, 60);
  EXPECT_EQ(place.width, 640);
  EXPECT_EQ(place.height, 480);
  const preview::PicturePlace third = PlacePicture(1921, 1081, 640, 360, 0.33);
  EXPECT_EQ(third.width, 634);  // 633.93
  EXPECT_EQ(third.height, 357);  // 356.73
  // A window smaller than the picture puts it at the corner, never off it.
  EXPECT_EQ(PlacePicture(640, 480, 100, 100, 1).x, 0);
}

TEST(WindowToPicture, MapsBackAtWholeAndFractionalScales) {
  const preview::PicturePlace doubled = PlacePicture(640, 480, 1400, 960, 2);  // x = 60
  EXPECT_EQ(WindowToPicture(doubled, 60, 0).x, 0);
  EXPECT_EQ(WindowToPicture(doubled, 61.9, 1.9).x, 0);
  EXPECT_EQ(WindowToPicture(doubled, 62, 2).y, 1);
  EXPECT_EQ(WindowToPicture(doubled, 59, 0).x, -1);  // left of the picture
  const preview::PicturePlace half = PlacePicture(1920, 1080, 960, 540, 0.5);
  EXPECT_EQ(WindowToPicture(half, 959, 539).x, 1918);
  EXPECT_EQ(WindowToPicture(half, 959, 539).y, 1078);
}

}  // namespace
}  // namespace preview_test
