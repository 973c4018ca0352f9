// The warnings of --check about snow that is there but mostly unseen, met
// as an author meets them: `snow-preview --check --strict` on a scene, the
// exit code, and the message with its file and line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "preview/preview_test_support.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct MetCase {
  const char* label;
  const char* screen;  // "W H"
  const char* scene;   // after the screen and archive lines (lines 1 and 2)
  bool warned;
  const char* said;  // a part of what the run prints when warned, or null
};

std::string RunCheck(const MetCase& c, int* exitCode) {
  ScratchFolder scratch;
  const std::string path = scratch.File("t.scene");
  WriteText(path, std::string("screen ") + c.screen + "\narchive \"" + kImagesFolder + "\"\n" + c.scene);
  const ProgramRun run = RunProgram("--check --strict " + Quote(path), scratch);
  *exitCode = run.exitCode;
  return run.output;
}

class WarnedAsMet : public ::testing::TestWithParam<MetCase> {};

TEST_P(WarnedAsMet, ExitCodeAndMessageWithTheLine) {
  const MetCase& c = GetParam();
  int exitCode = -1;
  const std::string output = RunCheck(c, &exitCode);
  if (c.warned) {
    EXPECT_EQ(exitCode, 3) << output;
    EXPECT_THAT(output, HasSubstr("warning"));
    if (c.said != nullptr) {
      EXPECT_THAT(output, HasSubstr(c.said));
    }
  } else {
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_THAT(output, Not(HasSubstr("warning")));
  }
}

// One group of 100 medium flakes over the whole screen under the wind of
// line 3: the group is on line 6.
#define UNDER_WIND(wind)                                                                                 \
  wind "\nLoadFlakeImage \"flake16\" 0\nSetLayerClip 0 0 0 $screenWidth $screenHeight\n"                \
       "AddFlakeGroup 0 0 100 230\nShowLayers 0 1\nStartSnow\nwait 3 frames\n"

const MetCase kWindCases[] = {
    // The trial's figures: about 3 of 100 flakes (it counted 72 lit pixels
    // against 2,342).
    {"spread_100000_at_640", "640 480", UNDER_WIND("SetWind 100000 8"), true,
     "t.scene:6: warning: SetWind 100000 8 throws most flakes away before they fall far; with fall 8, a spread of "
     "at most 98 keeps half of them: of layer 0's group 1 (line 6, 100 flakes), about 3 are on the screen at a time "
     "and 0 in its lower half, against 100 and 41 under the default wind"},
    {"spread_1000_at_640", "640 480", UNDER_WIND("SetWind 1000 8"), true,
     "about 76 are on the screen at a time and 11 in its lower half, against 100 and 41"},
    {"spread_2000_at_640", "640 480", UNDER_WIND("SetWind 2000 8"), true, nullptr},
    {"spread_10000_at_640", "640 480", UNDER_WIND("SetWind 10000 8"), true, nullptr},
    {"spread_4000_at_1920", "1920 1080", UNDER_WIND("SetWind 4000 8"), true,
     "t.scene:6: warning: SetWind 4000 8 throws most flakes away before they fall far; with fall 8, a spread of at "
     "most 150 keeps half of them"},
    {"fall_719_at_640", "640 480", UNDER_WIND("SetWind 3 719"), true,
     "with spread 3, a fall of at most 372 keeps half of them: of layer 0's group 1 (line 6, 100 flakes), about 16 "
     "are on the screen"},
    {"fall_800_at_640", "640 480", UNDER_WIND("SetWind 3 800"), true, nullptr},
    {"fall_1000_at_1920", "1920 1080", UNDER_WIND("SetWind 3 1000"), true, "SetWind 3 1000 throws most flakes away"},
    {"stormy_2000_300", "640 480", UNDER_WIND("SetWind 9 4\nSetWind 2000 300"), true, nullptr},
    // A wind after the groups: its line is named, the groups with theirs.
    {"wind_after_the_groups", "640 480",
     "LoadFlakeImage \"flake16\" 0\nSetLayerClip 0 0 0 $screenWidth $screenHeight\nAddFlakeGroup 0 0 100 230\n"
     "ShowLayers 0 1\nStartSnow\nSetWind 4000 8\nwait 3 frames\n",
     true, "t.scene:8: warning: SetWind 4000 8 throws most flakes away"},
    // Winds that keep the snow: the default, the blizzard's, a strong drift.
    {"default_wind", "640 480", UNDER_WIND("SetWind 3 1"), false, nullptr},
    {"default_by_no_values", "1920 1080", UNDER_WIND("SetWind"), false, nullptr},
    {"blizzard_wind", "640 480", UNDER_WIND("SetWind 9 4"), false, nullptr},
    {"strong_drift", "640 480", UNDER_WIND("SetWind 17 8"), false, nullptr},
    // A fall of a third to the whole of a 1080-row screen a frame still
    // leaves each flake on it in more than half of the frames, and its
    // lower half as full as the default's: not under half.
    {"fall_719_at_1080_keeps_half", "1920 1080", UNDER_WIND("SetWind 3 719"), false, nullptr},
    // A wind undone before any group: nothing to say.
    {"wind_undone", "640 480", UNDER_WIND("SetWind 4000 8\nSetWind"), false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Wind, WarnedAsMet, ::testing::ValuesIn(kWindCases),
                         [](const ::testing::TestParamInfo<MetCase>& info) { return info.param.label; });

// 260 flakes from the top on layer 0 (line 5), shown and started.
#define FROM_THE_TOP                                                                                     \
  "LoadFlakeImage \"flake8\" 0\nSetLayerClip 0 0 0 $screenWidth $screenHeight\nAddFlakeGroup 0 0 260 150 1\n" \
  "ShowLayers 0 1\nStartSnow\n"

const MetCase kStartCases[] = {
    // The old from-the-top recipe: 150 frames on a 640-wide screen.
    {"wait_150_at_640", "640 480", FROM_THE_TOP "wait 150 frames\n", true,
     "t.scene:5: warning: most of layer 0's 260 flakes from the top start only after the scene ends (line 8): wait "
     "170 frames (7.1 s) more before the end, or start them on the screen (no fromTop); about 199 never start"},
    {"wait_320_at_640", "640 480", FROM_THE_TOP "wait 320 frames\n", false, nullptr},
    {"wait_320_at_1280", "1280 720", FROM_THE_TOP "wait 320 frames\n", true, "wait 320 frames (13.4 s) more"},
    {"on_the_screen", "640 480",
     "LoadFlakeImage \"flake8\" 0\nSetLayerClip 0 0 0 640 480\nAddFlakeGroup 0 0 260 150\nShowLayers 0 1\n"
     "StartSnow\nwait 10 frames\n",
     false, nullptr},
    // Frames while paused or hidden count no delay down.
    {"paused_half_the_time", "640 480", FROM_THE_TOP "wait 200 frames\nTogglePause\nwait 200 frames\n", true,
     "layer 0 runs only 200 frames after this line"},
    {"hidden_half_the_time", "640 480", FROM_THE_TOP "wait 200 frames\nShowLayers 0 0\nwait 200 frames\n", true,
     "runs only 200 frames"},
    {"stopped_early", "640 480", FROM_THE_TOP "wait 100 frames\nStopSnow\nwait 400 frames\n", true,
     "start only after StopSnow on line 9 empties the layers"},
    // A later group on the layer starts it anew, from its own line.
    {"started_anew", "640 480", FROM_THE_TOP "wait 400 frames\nAddFlakeGroup 0 0 10 150 1\nwait 100 frames\n", true,
     "t.scene:9: warning: most of layer 0's 270 flakes from the top"},
};

INSTANTIATE_TEST_SUITE_P(StartsFromTheTop, WarnedAsMet, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<MetCase>& info) { return info.param.label; });

// 100 medium flakes on layer 0 whose clip is the line 4 given.
#define CLIPPED(clip)                                                                                     \
  "LoadFlakeImage \"flake16\" 0\n" clip "\nAddFlakeGroup 0 0 100 230\nShowLayers 0 1\nStartSnow\nwait 3 frames\n"

const MetCase kClipCases[] = {
    // The room's window: a sixth of the width and a quarter of the height.
    {"window_of_the_room", "640 480", CLIPPED("SetLayerClip 0 240 120 160 120"), true,
     "t.scene:4: warning: layer 0's clip on line 4 (240, 120, 160 x 120) shows only about 8 of its 100 flakes at a "
     "time (8 %)"},
    {"quarter_of_the_screen", "640 480", CLIPPED("SetLayerClip 0 0 0 320 240"), false, nullptr},
    {"band_of_the_default_scene", "640 480", CLIPPED("SetLayerClip 0 0 0 224 480"), false, nullptr},
    {"thin_band", "640 480", CLIPPED("SetLayerClip 0 0 0 80 480"), true, "shows only about 13 of its 100 flakes at a time (13 %)"},
    // The recipes' old size on a larger screen.
    {"old_640_on_1920", "1920 1080", CLIPPED("SetLayerClip 0 0 0 640 480"), true,
     "t.scene:4: warning: layer 0's clip ends at 640, 480, the corner of a 640 x 480 screen, on this 1920 x 1080 "
     "screen: its snow shows only in the top-left part; a clip of the whole screen is SetLayerClip 0 0 0 "
     "$screenWidth $screenHeight"},
    {"old_800_inset_on_1024", "1024 768", CLIPPED("SetLayerClip 0 100 50 700 550"), true,
     "ends at 800, 600, the corner of a 800 x 600 screen"},
    {"old_1280_720_on_1920", "1920 1080", CLIPPED("SetLayerClip 0 0 0 1280 720"), true,
     "t.scene:4: warning: layer 0's clip ends at 1280, 720, the corner of a 1280 x 720 screen"},
    {"own_size_is_fine", "640 480", CLIPPED("SetLayerClip 0 0 0 640 480"), false, nullptr},
    {"larger_size_is_no_old_size", "800 600", CLIPPED("SetLayerClip 0 0 0 1024 768"), false, nullptr},
    {"named_size_is_meant", "1920 1080", "set $clipWidth = 1280\n" CLIPPED("SetLayerClip 0 0 0 $clipWidth 720"), false,
     nullptr},
    {"screen_variables", "1920 1080", CLIPPED("SetLayerClip 0 0 0 $screenWidth $screenHeight"), false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Clips, WarnedAsMet, ::testing::ValuesIn(kClipCases),
                         [](const ::testing::TestParamInfo<MetCase>& info) { return info.param.label; });

}  // namespace
}  // namespace preview_test
