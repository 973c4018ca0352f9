// What the previewer says about a scene, played through the built module:
// the reason of each refused command, taken from the scene's own state, and
// a warning wherever the filter would silently show no snow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/png_images.h"
#include "preview/preview_test_support.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Flakes on layer 0 with a clip, ready to start: four lines.
#define READY_TO_START \
  "LoadFlakeImage \"flake8\" 0\nSetLayerClip 0 0 0 640 480\nAddFlakeGroup 0 0 10 256\nShowLayers 0 1\n"

struct SayCase {
  const char* label;
  const char* scene;
  const char* said;  // a line, or a part of one, of the report
};

class PreviewerSays : public ::testing::TestWithParam<SayCase> {};

// The archive: the scene images, and a mask that is fully transparent.
std::string ArchiveWithClearMask(const ScratchFolder& scratch) {
  for (const char* name : {"flake8.png", "flake32.png", "hill.png"})
    WriteText(scratch.File(name), ReadBytes(kImagesFolder + "/" + name));
  vengine::PngImage clear;
  clear.width = 8;
  clear.height = 8;
  clear.channels = 4;
  clear.pixels.assign(8 * 8 * 4, 0);
  std::string error;
  EXPECT_TRUE(vengine::WritePngFile(scratch.File("clear.png"), clear, &error)) << error;
  return scratch.File("");
}

TEST_P(PreviewerSays, WhatWentWrongWithTheLine) {
  const SayCase& c = GetParam();
  ScratchFolder scratch;
  auto run = StartPlayer(c.scene, 7, ArchiveWithClearMask(scratch));
  ASSERT_NE(run, nullptr);
  while (!run->player->Finished()) run->player->RunToNextWait();
  run->player->RunToNextWait();  // the end of the scene
  EXPECT_THAT(run->report.str(), HasSubstr(c.said));
}

const SayCase kSayCases[] = {
    // Reasons of refused commands.
    {"count_limit", "AddFlakeGroup 0 0 2000000 256\n",
     "t.scene:1: error: AddFlakeGroup returned FILTER_ERROR (65534): a group holds 1 to 1,048,576 flakes, not "
     "2,000,000"},
    {"image_too_high", "screen 640 20\nLoadFlakeImage \"flake32\" 1\nAddFlakeGroup 0 1 5 256\n",
     "t.scene:3: error: AddFlakeGroup returned FILTER_ERROR (65534): the image in slot 1 (\"flake32\") is 32 px high "
     "on a 20 px high screen"},
    {"image_too_wide", "screen 30 480\nLoadFlakeImage \"flake32\" 1\nAddFlakeGroup 0 1 5 256 1\n",
     "the image in slot 1 (\"flake32\") is 32 px wide on a 30 px wide screen"},
    {"sixteen_groups",
     "LoadFlakeImage \"flake8\" 0\nAddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\n"
     "AddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\n"
     "AddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\n"
     "AddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\n"
     "AddFlakeGroup 0 0 1 9\nAddFlakeGroup 0 0 1 9\n",
     "t.scene:18: error: AddFlakeGroup returned FILTER_ERROR (65534): layer 0 already has 16 groups"},
    {"no_layer_shown", "LoadFlakeImage \"flake8\" 0\nAddFlakeGroup 0 0 10 256\nStartSnow\n",
     "t.scene:3: error: StartSnow returned FILTER_ERROR (65534): no layer is shown"},
    {"no_flakes_yet", "StartSnow\n", "StartSnow returned FILTER_ERROR (65534): no flakes have been added yet"},
    {"emptied_by_stop", READY_TO_START "StartSnow\nStopSnow\nStartSnow\n",
     "t.scene:7: error: StartSnow returned FILTER_ERROR (65534): the layers were emptied by StopSnow on line 6"},
    {"show_after_stop", READY_TO_START "StartSnow\nStopSnow\nShowLayers 0 1\n",
     "t.scene:7: error: ShowLayers returned FILTER_ERROR (65534): the layers were emptied by StopSnow on line 6"},
    {"unpaired_show", READY_TO_START "ShowLayers 0 1 2\n", "layer 2 has no shown value after it"},
    {"bad_slot", "LoadFlakeImage \"flake8\" 16\n", "LoadFlakeImage returned FILTER_ERROR (65534): slot 16 is outside 0 to 15"},
    {"name_not_text", "LoadFlakeImage 3 0\n", "the first argument must be the image name (a text)"},
    {"region_second_not_text", "SetLayerRegion 2 5 6\n", "must be an image name (a text) when more arguments follow; "
                                                          "layer 2 was reset"},
    {"clip_cut_short", "SetLayerClip 1 0 0 10\n", "the height of layer 1's clip is missing"},
    {"wind_one_value", "SetWind 4\n", "SetWind takes a spread and a fall, or nothing"},
    {"wind_fall_minus_one", "SetWind 4 -1\n", "a fall of -1 would make the fall speed 0"},
    {"mirror_without_mode", "BindMirrorSurface 3\n", "a mirror surface needs a mode after it"},
    // Warnings where no snow can be seen.
    {"layer_without_clip", "LoadFlakeImage \"flake8\" 0\nAddFlakeGroup 0 0 10 256\nShowLayers 0 1\nStartSnow\n",
     "t.scene:4: warning: layer 0 has 10 flakes but an empty clip: it has neither a region (SetLayerRegion 0) nor a "
     "clip (SetLayerClip 0 0 0 640 480), so none of its flakes is drawn"},
    {"empty_clip", "LoadFlakeImage \"flake8\" 0\nSetLayerClip 0 10 10 0 50\nAddFlakeGroup 0 0 1 256\nShowLayers 0 1\nStartSnow\n",
     "t.scene:5: warning: layer 0 has 1 flake but its clip 10, 10, 0 x 50 is empty"},
    {"clip_off_screen", "LoadFlakeImage \"flake8\" 0\nSetLayerClip 0 700 0 50 50\nAddFlakeGroup 0 0 3 256\nShowLayers 0 1\nStartSnow\n",
     "lies off the 640 x 480 screen, so none of its flakes is drawn"},
    {"group_of_empty_slot", "SetLayerClip 0 0 0 640 480\nAddFlakeGroup 0 4 10 256\n",
     "t.scene:2: warning: image slot 4 holds no image (no LoadFlakeImage into it has succeeded): the 10 flakes of "
     "this group are never drawn"},
    {"group_of_opacity_zero", "LoadFlakeImage \"flake8\" 0\nAddFlakeGroup 0 0 10 0\n",
     "warning: opacity 0: the 10 flakes of this group are never seen"},
    {"clear_mask", "SetLayerRegion 3 \"clear\" 0 0\n",
     "t.scene:1: warning: the mask \"clear\" of layer 3 is fully transparent: the region hides nothing"},
    {"mask_off_screen", "SetLayerRegion 3 \"hill\" 900 0\n", "the mask \"hill\" of layer 3 at 900, 0 lies off the 640 x 480 screen"},
    {"shown_before_flakes", "LoadFlakeImage \"flake8\" 0\nAddFlakeGroup 0 0 10 256\nShowLayers 5 1\n",
     "t.scene:3: warning: layer 5 is shown but has no flakes yet"},
    {"flakes_not_shown", "LoadFlakeImage \"flake8\" 0\nSetLayerClip 0 0 0 640 480\nSetLayerClip 1 0 0 640 480\n"
     "AddFlakeGroup 0 0 10 256\nAddFlakeGroup 1 0 7 256\nShowLayers 0 1\nStartSnow\n",
     "t.scene:7: warning: layer 1 has 7 flakes but is not shown: ShowLayers 1 1 shows it"},
    {"hidden_behind_opaque_region", "LoadFlakeImage \"flake8\" 0\nSetLayerClip 0 0 0 640 480\nAddFlakeGroup 0 0 10 256\n"
     "SetLayerRegion 4\nSetLayerRegion 4 255\nAddFlakeGroup 4 0 1 256\nShowLayers 0 1 4 1\nStartSnow\n",
     "t.scene:8: warning: layer 0 has 10 flakes, all hidden behind layer 4's full-screen region of opacity 255"},
    {"region_resets_clip", "SetLayerClip 2 0 0 100 100\nSetLayerRegion 2 \"hill\" 0 260\n",
     "t.scene:2: warning: SetLayerRegion resets layer 2's clip to the whole screen, replacing the clip set on line 1"},
    {"never_started", "LoadFlakeImage \"flake8\" 0\nAddFlakeGroup 0 0 10 256\nwait 2 frames\n",
     "t.scene:2: warning: flakes are added here, but no StartSnow succeeded before the scene ended"},
};

INSTANTIATE_TEST_SUITE_P(Table, PreviewerSays, ::testing::ValuesIn(kSayCases),
                         [](const ::testing::TestParamInfo<SayCase>& info) { return info.param.label; });

// A scene that shows its snow as meant gets no warning and no error, and a
// warning is given once, not again at every later command.
TEST(PreviewerSays, NothingForASoundSceneAndEachWarningOnce) {
  {
  auto sound = StartPlayer(READY_TO_START "StartSnow\nSetWind 5 2\nTogglePause\nTogglePause 1\n");
  ASSERT_NE(sound, nullptr);
  while (!sound->player->Finished()) sound->player->RunToNextWait();
  sound->player->RunToNextWait();
  // Only notes: the images are PNGs, which the engine would need packed.
  EXPECT_THAT(sound->report.str(), Not(HasSubstr("warning")));
  EXPECT_THAT(sound->report.str(), Not(HasSubstr("error")));
  EXPECT_EQ(sound->player->Warnings(), 0);
  }  // one filter a process: the first goes before the second starts

  auto blank = StartPlayer("LoadFlakeImage \"flake8\" 0\nAddFlakeGroup 0 0 10 256\nShowLayers 0 1\nStartSnow\n"
                           "SetWind 5 2\nShowLayers 0 1\n");
  ASSERT_NE(blank, nullptr);
  while (!blank->player->Finished()) blank->player->RunToNextWait();
  EXPECT_EQ(blank->player->Warnings(), 1) << blank->report.str();
  EXPECT_THAT(blank->report.str(), Not(HasSubstr("t.scene:5:")));
}

}  // namespace
}  // namespace preview_test

namespace preview_test {
namespace {

// The window draws a placed mask at its size: the mirror knows it from the
// image the region named, and forgets it when the region goes.
TEST(MirrorMaskSize, IsTheNamedMasksImageSizeUntilTheRegionGoes) {
  ScratchFolder scratch;
  auto run = StartPlayer("SetLayerRegion 3 \"hill\" 0 260\nSetLayerRegion 1 \"hill\"\nwait 1 frames\n"
                         "SetLayerRegion 3\nwait 1 frames\n",
                         7, ArchiveWithClearMask(scratch));
  ASSERT_NE(run, nullptr);
  const preview::FilterAccount& account = run->player->Account();
  EXPECT_EQ(account.LayerMaskSize(3), std::make_pair(0, 0));
  run->player->RunToNextWait();
  EXPECT_EQ(account.LayerMaskSize(3), std::make_pair(640, 220));
  EXPECT_EQ(account.LayerMaskSize(1), std::make_pair(640, 220));
  EXPECT_EQ(account.LayerMaskSize(2), std::make_pair(0, 0));
  EXPECT_EQ(account.LayerMaskSize(16), std::make_pair(0, 0));
  run->player->RunToNextWait();
  EXPECT_EQ(account.LayerMaskSize(3), std::make_pair(0, 0));  // the default region is no mask
}

}  // namespace
}  // namespace preview_test

namespace preview_test {
namespace {

// What a panel shows as "N of M flakes inside the clip": the flakes whose
// place meets the clip, from the geometry of where they fall.
TEST(LayerClipShare, CountsTheFlakesThatMeetTheClip) {
  auto run = StartPlayer("LoadFlakeImage \"flake16\" 0\nSetLayerClip 0 0 0 640 480\nAddFlakeGroup 0 0 624 256\n"
                         "SetLayerClip 1 0 0 320 480\nAddFlakeGroup 1 0 624 256\nAddFlakeGroup 1 0 624 256\n"
                         "SetLayerClip 2 0 0 64 48\nwait 1 frames\n");
  ASSERT_NE(run, nullptr);
  run->player->RunToNextWait();
  const preview::FilterAccount& account = run->player->Account();
  const auto whole = account.LayerClipShare(0);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->inside, 624);
  EXPECT_EQ(whole->flakes, 624);
  // x from 0 to 319 of the 624 places a 16-wide flake starts from.
  const auto left = account.LayerClipShare(1);
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->inside, 640);
  EXPECT_EQ(left->flakes, 1248);
  EXPECT_FALSE(account.LayerClipShare(2).has_value());  // a clip without flakes
  EXPECT_FALSE(account.LayerClipShare(3).has_value());  // neither
  EXPECT_FALSE(account.LayerClipShare(16).has_value());
}

}  // namespace
}  // namespace preview_test
