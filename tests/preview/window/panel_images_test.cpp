// The panel's pictures in the live window under Xvfb: a selected mask drawn
// by its shape, tinted, over the picture, where its rectangle alone would
// say nothing of what it hides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "preview/live_display.h"
#include "preview/preview_test_support.h"
#include "tools/preview/tuning/image_choices.h"

namespace preview_test {
namespace {

// The hill mask over the bottom of the picture and a group of flakes.
std::string MaskScene() {
  return "archive \"" + kImagesFolder + "\"\nbackground \"landscape.png\"\nLoadFlakeImage \"flake16\" 0\n"
         "SetLayerRegion 3 \"hill\" 0 260 255\nSetLayerClip 0 0 0 $screenWidth $screenHeight\nAddFlakeGroup 0 0 50 256\n"
         "ShowLayers 0 1 3 1\nStartSnow\nwait 2000 frames\n";
}

// Paused, the panel opened, a shot of the window and one of the picture at
// the same frame: left of the panel, the window's pixels differ from the
// picture's where the hill's alpha is full and match where it is clear
// (the outline's edges and label left out). The flakes are the same in
// both shots; the scene warns of nothing, so no notice covers the picture.
TEST(LiveWindowPanel, AMaskIsDrawnByItsShapeTinted) {
  if (!HaveXvfb()) GTEST_SKIP() << "needs Xvfb (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string scene = scratch.File("mask.scene");
  WriteText(scene, MaskScene());
  const std::string shots = scratch.File("shots");
  const ProgramRun run = RunProgram("--shots " + Quote(shots) + " --script-keys 400:space,700:tab,1500:w,1700:s,1900:q " +
                                        Quote(scene),
                                    scratch, LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_THAT(run.output, ::testing::Not(::testing::HasSubstr("warning"))) << "a notice would cover the picture";
  const vengine::RgbImage window = ReadRgb(shots + "/mask-window-shot-0001.png");
  const vengine::RgbImage picture = ReadRgb(shots + "/mask-shot-0001.png");
  ASSERT_EQ(window.width, picture.width);
  std::string why;
  const auto hill = preview::ReadImageAlpha(kImagesFolder, "hill", &why);
  ASSERT_TRUE(hill.has_value()) << why;
  int full = 0, fullTinted = 0, clear = 0, clearTinted = 0;
  for (int y = 264; y < std::min(260 + hill->height, 455); ++y)
    for (int x = 4; x < 280; ++x) {
      const uint8_t alpha = hill->alpha[static_cast<size_t>((y - 260) * hill->width + x)];
      const bool tinted = ImageAt(window, x, y) != ImageAt(picture, x, y);
      if (alpha == 255) full += 1, fullTinted += tinted;
      if (alpha == 0) clear += 1, clearTinted += tinted;
    }
  ASSERT_GT(full, 1000);
  ASSERT_GT(clear, 1000);
  EXPECT_EQ(fullTinted, full) << "the mask's shape is not tinted everywhere";
  EXPECT_EQ(clearTinted, 0) << "tinted where the mask is clear: a rectangle, not its shape";
}

}  // namespace
}  // namespace preview_test
