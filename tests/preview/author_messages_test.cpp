// What snow-preview tells a script author about scenes that would lose
// their snow without a word from the filter, run as the author runs it:
// the exit code, the message with its file and line, and what it must not
// say about a scene that is right.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "preview/preview_test_support.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Layer 0 with flakes and a clip, shown: lines 2 to 5 of every scene below
// (line 1 names the archive).
#define FLAKES_SHOWN \
  "LoadFlakeImage \"flake16\" 0\nSetLayerClip 0 0 0 $screenWidth $screenHeight\nAddFlakeGroup 0 0 40 230\n" \
  "ShowLayers 0 1\n"

struct AuthorCase {
  const char* label;
  const char* scene;      // after the archive line
  const char* arguments;  // {scene} is replaced by the scene's path
  int exitCode;
  const char* said;       // a part of what the run prints
  const char* notSaid;    // null, or what it must not print
};

class AuthorIsTold : public ::testing::TestWithParam<AuthorCase> {};

TEST_P(AuthorIsTold, WhatTheFilterWillDoWithFileAndLine) {
  const AuthorCase& c = GetParam();
  ScratchFolder scratch;
  const std::string scenePath = scratch.File("t.scene");
  WriteText(scenePath, "archive \"" + kImagesFolder + "\"\n" + c.scene);
  std::string arguments = c.arguments;
  for (size_t at; (at = arguments.find("{scene}")) != std::string::npos;) arguments.replace(at, 7, Quote(scenePath));
  for (size_t at; (at = arguments.find("{out}")) != std::string::npos;)
    arguments.replace(at, 5, Quote(scratch.File("out")));
  const ProgramRun run = RunProgram(arguments, scratch);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  EXPECT_THAT(run.output, HasSubstr(c.said));
  if (c.notSaid != nullptr) {
    EXPECT_THAT(run.output, Not(HasSubstr(c.notSaid)));
  }
}

const AuthorCase kAuthorCases[] = {
    // The screen's size as variables: a scene moved to another screen
    // keeps its clips and its mirror whole.
    {"clip_follows_the_screen",
     "screen 1280 720\n" FLAKES_SHOWN "StartSnow\nsurface mirror $screenWidth $screenHeight\nwait 3 frames\n",
     "--check --strict {scene}", 0, "t.scene: the scene and its images are fine", "warning"},
    // Mask layers.
    {"shown_layer_holding_only_a_mask",
     FLAKES_SHOWN "SetLayerRegion 1 \"hill\" 0 260\nShowLayers 0 1 1 1\nStartSnow\nwait 3 frames\n",
     "--check --strict {scene}", 0, "fine", "is shown but has no flakes"},
    {"mask_layer_never_shown", FLAKES_SHOWN "SetLayerRegion 1 \"hill\" 0 260\nStartSnow\nwait 3 frames\n",
     "--check --strict {scene}", 3,
     "t.scene:7: warning: layer 1 holds the mask \"hill\" but is not shown: a region hides snow only while its layer "
     "is shown, so the flakes of the layers below fall over it (ShowLayers 1 1 shows it)",
     nullptr},
    {"mask_layer_hidden_later",
     FLAKES_SHOWN "SetLayerRegion 1 \"hill\" 0 260\nShowLayers 1 1\nStartSnow\nShowLayers 1 0\nwait 3 frames\n",
     "--check --strict {scene}", 3, "t.scene:9: warning: layer 1 holds the mask \"hill\" but is not shown", nullptr},
    // Wind.
    {"negative_spread", "SetWind -10 4\n" FLAKES_SHOWN "StartSnow\nwait 3 frames\n", "--check --strict {scene}", 3,
     "t.scene:2: warning: SetWind -10 4: the spread -10 is taken as the unsigned 4294967286, which gives sideways "
     "steps of almost any 32-bit value, so practically every flake spawned from here on leaves play in its first "
     "frame",
     nullptr},
    {"fall_below_minus_one", "SetWind 9 -2\n" FLAKES_SHOWN "StartSnow\nwait 3 frames\n", "--check --strict {scene}", 3,
     "t.scene:2: warning: SetWind 9 -2: the fall -2 makes the fall speed -1, taken as the unsigned 4294967295",
     nullptr},
    {"fall_of_a_screen", "SetWind 3 1000\n", "--check --strict {scene}", 3,
     "SetWind 3 1000: it gives sideways steps from -1 to 1 px and fall steps from 500 to 1500 px a frame, so every "
     "flake spawned from here on leaves play in its first frame (none stays in play)",
     nullptr},
    {"no_wind_no_fall", "SetWind 0 0\n", "--check --strict {scene}", 3,
     "t.scene:2: warning: SetWind 0 0 gives no sideways step and a fall step of 0 (fall speed 1): flakes spawned "
     "from here on hang still",
     nullptr},
    {"spread_one_no_fall", "SetWind 1 0\n", "--check {scene}", 0, "SetWind 1 0 gives no sideways step", nullptr},
    {"wind_range_named", "SetWind 0 0\n", "--check {scene}", 0,
     "falling snow needs a spread from 0 to 1279 and a fall from 1 to 319 on this 640 x 480 screen, where every step "
     "is smaller than the screen (SetWind alone gives the default, spread 3 and fall 1)",
     nullptr},
    {"stormy_wind_is_fine", "SetWind 2000 300\nSetWind 9 4\n" FLAKES_SHOWN "StartSnow\nwait 3 frames\n",
     "--check --strict {scene}", 0, "fine", "warning"},
    // No StartSnow.
    {"waits_without_start", FLAKES_SHOWN "wait 20 frames\n", "--strict {scene} --frames 20", 3,
     "t.scene:4: warning: flakes are added here, but no StartSnow succeeded before the scene ended (line 6): the "
     "scene waits 20 frames after them and shows no snow",
     nullptr},
    {"starts_after_a_wait", FLAKES_SHOWN "wait 2 frames\nStartSnow\nwait 2 frames\n", "--check --strict {scene}", 0,
     "fine", "warning"},
    // Opacity.
    {"opacity_above_256", "LoadFlakeImage \"flake16\" 0\nAddFlakeGroup 0 0 5 300\n", "--check --strict {scene}", 3,
     "t.scene:3: warning: opacity 300 is above 256: where alpha x 300 / 256 passes 255 (alpha above 218) the blend "
     "towards white wraps, so the flakes' most opaque pixels draw darker instead of brighter (alpha 255 lifts black "
     "to 44 of 255, where 256 lifts it to 255)",
     nullptr},
    {"opacity_257_draws_as_256", FLAKES_SHOWN "AddFlakeGroup 0 0 5 257\nStartSnow\nwait 2 frames\n",
     "--check --strict {scene}", 0, "fine", "opacity"},
    // The mirror's 8-pixel blocks.
    {"mirror_copy_of_undrawn_columns",
     "background \"landscape.png\"\n" FLAKES_SHOWN "StartSnow\nsurface mirror $screenWidth $screenHeight\n"
     "BindMirrorSurface mirror 0\ndraw \"textbox.png\" 60 40 into mirror\nwait 2 frames\n",
     "--check --strict {scene}", 3,
     "t.scene:10: warning: the mirror is copied in whole 8-pixel blocks: this drawing (60, 40, 288 x 64) goes onto "
     "the screen as columns 56 to 351, and the mirror's columns 56 to 59 and 348 to 351 there hold pixels the scene "
     "never drew",
     nullptr},
    {"mirror_holding_the_background",
     "background \"landscape.png\"\n" FLAKES_SHOWN "StartSnow\nsurface mirror $screenWidth $screenHeight\n"
     "draw \"landscape.png\" 0 0 into mirror\nBindMirrorSurface mirror 0\ndraw \"textbox.png\" 60 40 into mirror\n"
     "wait 2 frames\n",
     "--check --strict {scene}", 0, "fine", "8-pixel"},
    {"mirror_drawn_before_the_snow_is_not_copied",
     "surface mirror $screenWidth $screenHeight\nBindMirrorSurface mirror 0\ndraw \"textbox.png\" 60 40 into mirror\n",
     "--check --strict {scene}", 0, "fine", "8-pixel"},
    // Images read from PNG files.
    // The build packs the flakes and the hill; the text box is a picture only.
    {"png_instead_of_record", "LoadFlakeImage \"textbox\" 0\n", "--check --strict {scene}", 0,
     "t.scene:2: note: the image \"textbox\" is read from textbox.png, since the archive folder has no "
     "textbox.alpha: the engine reads only packed image records, so the game will need textbox.alpha",
     nullptr},
    // --check plays the scene.
    {"check_forgotten_show", "LoadFlakeImage \"flake16\" 0\nAddFlakeGroup 0 0 10 200\nStartSnow\n",
     "--check {scene}", 0, "t.scene:4: error: StartSnow returned FILTER_ERROR (65534): no layer is shown", "fine"},
    {"check_show_without_value", "LoadFlakeImage \"flake16\" 0\nAddFlakeGroup 0 0 10 200\nShowLayers 0\n",
     "--check --strict {scene}", 3, "t.scene:4: error: ShowLayers returned FILTER_ERROR (65534): layer 0 has no shown value",
     nullptr},
    {"check_group_without_opacity", "AddFlakeGroup 0 0 100\n", "--check --strict {scene}", 3,
     "t.scene:2: error: AddFlakeGroup returned FILTER_ERROR (65534): the opacity is missing", nullptr},
    {"check_summary", "AddFlakeGroup 0 0 100\n", "--check --strict {scene}", 3,
     "t.scene: 1 command returned FILTER_ERROR or another failure (--strict: exit 3)", nullptr},
    // Typos.
    {"typo_in_command", "StartSnwo\n", "--check {scene}", 3, "t.scene:2:1: error: expected a step", nullptr},
    {"typo_suggested", "AddFlakeGrup 0 0 1 1\n", "--check {scene}", 3, "(did you mean 'AddFlakeGroup'?)", nullptr},
    // Waits in seconds.
    {"wait_in_seconds", "wait 1 s\n", "{scene} --out {out} --no-gif", 0, "snow-preview: 24 frames", nullptr},
    {"wait_in_whole_seconds", "wait 2 seconds\n", "{scene} --out {out} --no-png", 0, "snow-preview: 48 frames", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, AuthorIsTold, ::testing::ValuesIn(kAuthorCases),
                         [](const ::testing::TestParamInfo<AuthorCase>& info) { return info.param.label; });

// A packed record beside the PNG is what the engine loads: then there is
// nothing to say about the image.
TEST(AuthorIsTold, NothingAboutAnImageThatHasItsPackedRecord) {
  ScratchFolder scratch;
  WriteText(scratch.File("flake16.png"), ReadBytes(kImagesFolder + "/flake16.png"));
  const ProgramRun packed = RunProgram("--version; " + Quote(SNOW_PACK_PROGRAM) + " -q " +
                                           Quote(scratch.File("flake16.png")), scratch);
  ASSERT_EQ(packed.exitCode, 0) << packed.output;
  ASSERT_TRUE(std::filesystem::exists(scratch.File("flake16.alpha")));
  WriteText(scratch.File("t.scene"), FLAKES_SHOWN "StartSnow\nwait 1 frames\n");
  const ProgramRun run = RunProgram("--check --strict " + Quote(scratch.File("t.scene")), scratch);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, Not(HasSubstr("note")));
}

// The progress bar, drawn only on a terminal (here the pseudo-terminal of
// util-linux's script), counts down the scene's last wait and says the
// scene is done only at its end.
TEST(AuthorIsTold, ProgressBarCountsDownTheLastWait) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is not installed";
  ScratchFolder scratch;
  WriteText(scratch.File("t.scene"), "archive \"" + kImagesFolder + "\"\nwait 12 frames\n");
  const std::string run = Quote(kPreviewProgram) + " " + Quote(scratch.File("t.scene")) + " --out " +
                          Quote(scratch.File("out")) + " --no-gif";
  const std::string command =
      "script -qec " + Quote(run) + " /dev/null >" + Quote(scratch.File("tty.log")) + " 2>&1 </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(scratch.File("tty.log"));
  const std::string shown = ReadBytes(scratch.File("tty.log"));
  EXPECT_THAT(shown, HasSubstr("1/12 frames"));
  EXPECT_THAT(shown, HasSubstr("last wait, 11 frames left"));
  const size_t done = shown.find("scene done");
  ASSERT_NE(done, std::string::npos) << shown;
  const size_t lastBar = shown.rfind('[', done);
  ASSERT_NE(lastBar, std::string::npos) << shown;
  EXPECT_THAT(shown.substr(lastBar, done - lastBar), HasSubstr("] 12/12 frames")) << shown;
  EXPECT_EQ(shown.find("scene done"), shown.rfind("scene done"));  // only in the last drawing of the bar
}

// The recipes play the same on another screen: only `screen` changes.
TEST(AuthorIsTold, RecipesMovedToAnotherScreenStayFine) {
  for (const char* name : {"steady-snow", "behind-a-mask", "clear-window", "text-box"}) {
    ScratchFolder scratch;
    std::string text = ReadBytes(std::string(SNOW_PREVIEW_RECIPES) + "/" + name + ".scene");
    const size_t at = text.find("screen 640 480");
    ASSERT_NE(at, std::string::npos) << name;
    text.replace(at, 14, "screen 1280 720");
    WriteText(scratch.File("moved.scene"), text);
    const ProgramRun run =
        RunProgram("--check --strict --archive " + Quote(kImagesFolder) + " " + Quote(scratch.File("moved.scene")),
                   scratch);
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.output;
  }
}

}  // namespace
}  // namespace preview_test
