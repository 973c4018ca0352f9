// The live window under a virtual X display: its size on small and large
// displays, and the picture it draws.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "preview/preview_test_support.h"
#include "preview/program_run.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;

// At a whole scale each pixel of the engine's picture is a square of window
// pixels, exactly: the window shot (w) and the engine's picture (s) of the
// same paused frame agree pixel for pixel.
TEST(LiveWindowFit, WholeScaleDrawsEachPixelAsASquare) {
  if (!HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string shots = scratch.File("shots");
  const ProgramRun run = RunProgram("--scale 2 --shots " + Quote(shots) + " --script-keys 700:space,800:s,900:w,1100:q " +
                                        Quote(kDefaultScene) + " --archive " + Quote(kImagesFolder),
                                    scratch, LiveRunPrefix("1600x1200x24"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const vengine::RgbImage picture = ReadRgb(shots + "/default-shot-0001.png");
  const vengine::RgbImage window = ReadRgb(shots + "/default-window-shot-0001.png");
  ASSERT_EQ(window.width, 2 * picture.width);
  ASSERT_EQ(window.height, 2 * picture.height);
  int differing = 0;
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x)
      if (ImageAt(window, x, y) != ImageAt(picture, x / 2, y / 2)) ++differing;
  EXPECT_EQ(differing, 0);
}

// A display too small for the scene shrinks the window to a fraction that
// fits, and says so; the picture is still the scene, only smaller.
TEST(LiveWindowFit, SmallDisplayShrinksTheWindowToFit) {
  if (!HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string shots = scratch.File("shots");
  const ProgramRun run = RunProgram("--shots " + Quote(shots) + " --script-keys 700:space,800:s,900:w,1100:q " +
                                        Quote(kDefaultScene) + " --archive " + Quote(kImagesFolder),
                                    scratch, LiveRunPrefix("400x300x24"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // 640 x 480 into 400 x 300, less room for a title bar: 260 / 480 = 0.54.
  EXPECT_THAT(run.output, HasSubstr("the display is smaller than the scene at scale 1; showing it at 0.54"));
  const vengine::RgbImage picture = ReadRgb(shots + "/default-shot-0001.png");
  const vengine::RgbImage window = ReadRgb(shots + "/default-window-shot-0001.png");
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(window.width, 346);
  EXPECT_EQ(window.height, 259);
  // Smoothed, not cropped: the window's corners are the picture's corners.
  for (const auto& [wx, wy, px, py] : {std::array<int, 4>{2, 2, 3, 3}, {343, 256, 636, 476}}) {
    const vengine::Rgb w = ImageAt(window, wx, wy), p = ImageAt(picture, px, py);
    EXPECT_NEAR(w.r, p.r, 24) << wx << "," << wy;
    EXPECT_NEAR(w.b, p.b, 24) << wx << "," << wy;
  }
}

}  // namespace
}  // namespace preview_test
