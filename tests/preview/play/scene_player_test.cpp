// Scenes played through the emulated engine and the built filter module:
// results and reports of commands, every argument kind reaching the filter,
// and engine-side drawing that reaches it through the drawing hook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "preview/preview_test_support.h"
#include "tools/preview/play/display_picture.h"
#include "tools/preview/play/frame_pacer.h"
#include "tools/preview/output/headless_run.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using preview::FrameStats;

// Runs every step of the scene (waits take no time here).
void RunAllSteps(preview::ScenePlayer& player, FrameStats* stats = nullptr) {
  while (!player.Finished()) player.RunToNextWait();
  // The readouts are noted once, after the last step, so the stats see where the scene ended and
  // not the states in between. Callers that only count command errors pass no stats.
  if (stats != nullptr) preview::NoteStepsRan(player.Engine(), stats);
}

// Runs the steps up to the next wait, as a headless run does between frames.
void RunToWait(preview::ScenePlayer& player, FrameStats* stats) {
  // Steps run first and are noted after, so the stats describe the engine as the next
  // FireUntilFrame will find it. Pair each call with the frames of the wait it stopped at, since
  // no time passes here.
  player.RunToNextWait();
  preview::NoteStepsRan(player.Engine(), stats);
}

TEST(ScenePlayerReports, FilterErrorNamesFileLineAndArchiveAndTheRunGoesOn) {
  auto run = StartPlayer(
      "LoadFlakeImage \"nothere\" 0\n"
      "LoadFlakeImage \"flake8\" 0\n"
      "SetLayerClip 0 0 0 640 480\n"
      "AddFlakeGroup 0 0 10 256\n"
      "ShowLayers 0 1\n"
      "StartSnow\n");
  ASSERT_NE(run, nullptr);
  RunAllSteps(*run->player);
  const std::string report = run->report.str();
  // The report gives the folder as a full, normalized path, so the expected text is built the same
  // way; comparing with kImagesFolder as written would fail whenever it is relative.
  const std::string folder = std::filesystem::absolute(kImagesFolder).lexically_normal().string();
  EXPECT_THAT(report, HasSubstr("t.scene:1: error: LoadFlakeImage returned FILTER_ERROR (65534): the archive folder " +
                                folder + " has no image named \"nothere\" (looked for nothere.alpha and nothere.png)"));
  EXPECT_THAT(report, Not(HasSubstr("t.scene:2: error")));
  EXPECT_THAT(report, Not(HasSubstr(": warning: ")));  // the folder's path may hold the word
  EXPECT_EQ(run->player->CommandErrors(), 1);
  // The steps after the failure ran: the snow is running.
  EXPECT_TRUE(run->player->SnowTimerRegistered());
}

TEST(ScenePlayerReports, MissingDrawnImageIsASceneErrorNamingTheFolder) {
  preview::ParseOutcome parsed = preview::ParseScene("StartSnow\n\ndraw \"nope.png\" 0 0\n", "d.scene");
  ASSERT_TRUE(parsed.scene.has_value());
  preview::DrawnImages images;
  const auto error = preview::LoadDrawnImages(*parsed.scene, kImagesFolder, &images);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->line, 3);
  EXPECT_THAT(error->message, HasSubstr("no image file \"nope.png\" in the archive folder " +
                                        std::filesystem::absolute(kImagesFolder).lexically_normal().string()));
}

// The second argument overrides the scene's own folder and is returned as given, without the
// scene's directory in front; an empty one means no override. A relative folder is joined to the
// directory of the scene file, an absolute one stands alone, and with neither a folder nor a
// directory the result is "." and not an empty path.
TEST(ScenePlayerReports, ArchiveFolderIsTakenRelativeToTheSceneFile) {
  preview::Scene scene;
  scene.fileName = "dir/sub/a.scene";
  EXPECT_EQ(preview::ResolveArchiveFolder(scene, ""), "dir/sub");
  scene.archiveFolder = "images";
  EXPECT_EQ(preview::ResolveArchiveFolder(scene, ""), "dir/sub/images");
  scene.archiveFolder = "/abs/images";
  EXPECT_EQ(preview::ResolveArchiveFolder(scene, ""), "/abs/images");
  EXPECT_EQ(preview::ResolveArchiveFolder(scene, "other"), "other");
  scene.fileName = "a.scene";
  scene.archiveFolder.clear();
  EXPECT_EQ(preview::ResolveArchiveFolder(scene, ""), ".");
}

// Each argument form, with a value that LoadFlakeImage accepts and one that
// it refuses: the result shows that the value reached the filter.
struct ArgumentCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and hold only
  // letters, digits and underscores.
  const char* label;
  std::string scene;
  int expectedErrors;
};

// Empty on purpose: it only ties ArgumentCase to the TEST_P below, which reads its case through
// GetParam.
class ScenePlayerArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ScenePlayerArguments, ReachTheFilterWithTheirValues) {
  auto run = StartPlayer(GetParam().scene);
  ASSERT_NE(run, nullptr);
  RunAllSteps(*run->player);
  EXPECT_EQ(run->player->CommandErrors(), GetParam().expectedErrors) << run->report.str();
}

// LoadFlakeImage takes slots 0 to 15, so 15 and 16 sit on either side of the limit, and an
// argument form that lost its value would give the wrong count in one of its cases. In the case
// with a changing variable the slot is 16, then 4, and exactly one error is expected: using 16 for
// both commands would give two, using 4 for both none. A quoted "3" is refused although the number
// 3 would be a good slot. Command number 0 acts as LoadFlakeImage, which its refusal of slot 99
// confirms.
const ArgumentCase kArguments[] = {
    {"number_ok", "LoadFlakeImage \"flake8\" 15\n", 0},
    {"number_out_of_range", "LoadFlakeImage \"flake8\" 16\n", 1},
    {"number_as_32_bit_pattern", "LoadFlakeImage \"flake8\" 0xFFFFFFFF\n", 1},
    {"number_variable_ok", "set $slot = 3\nLoadFlakeImage \"flake8\" $slot\n", 0},
    {"number_variable_out_of_range", "set $slot = 16\nLoadFlakeImage \"flake8\" $slot\n", 1},
    {"number_reference_ok", "set &slot = 2\nLoadFlakeImage \"flake8\" &slot\n", 0},
    {"number_reference_negative", "set &slot = -1\nLoadFlakeImage \"flake8\" &slot\n", 1},
    {"string_variable_ok", "set @name = \"flake16\"\nLoadFlakeImage @name 0\n", 0},
    {"string_variable_unknown_image", "set @name = \"nothing\"\nLoadFlakeImage @name 0\n", 1},
    {"variable_changes_between_commands",
     "set $slot = 16\nLoadFlakeImage \"flake8\" $slot\nset $slot = 4\nLoadFlakeImage \"flake8\" $slot\n", 1},
    {"text_where_a_number_goes", "LoadFlakeImage \"flake8\" \"3\"\n", 1},
    {"command_number_from_a_variable", "set $cmd = 0\n$cmd \"flake8\" 3\n", 0},
    {"command_number_from_a_reference", "set &cmd = 0\n&cmd \"flake8\" 99\n", 1},
    {"surface_id_is_a_number", "surface m 640 480\nLoadFlakeImage \"flake8\" m\n", 1},
    {"command_without_name_does_nothing", "12 1 2 3\n", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, ScenePlayerArguments, ::testing::ValuesIn(kArguments),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.label; });

// Counts the pixels of the rectangle that differ from the image drawn there.
int PixelsDifferingFrom(preview::ScenePlayer& player, const vengine::RgbImage& image, int left, int top) {
  // An image of no size gives 0 here, the same as a perfect match, so callers have to make sure
  // first that the image was read.
  int differing = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (DisplayAt(player, left + x, top + y) != ImageAt(image, x, y)) ++differing;
  return differing;
}

// The snow of the scene below: every flake image is opaque in its centre
// and the flakes are blended towards white.
const char kBusySnow[] =
    "LoadFlakeImage \"flake16\" 0\n"
    "SetLayerClip 0 0 0 640 480\n"
    "AddFlakeGroup 0 0 600 256\n"
    "ShowLayers 0 1\n";

// The box is drawn into m, not into the screen, and has to turn up on the display at the same
// place through the mirror binding. The scene has no waits, so all its steps run before the first
// frame is fired.
TEST(ScenePlayerDrawing, MirrorDrawnBoxReachesTheScreenAndStaysFreeOfSnow) {
  auto run = StartPlayer(std::string("background \"landscape.png\"\n") + kBusySnow +
                         "StartSnow\n"
                         "surface m 640 480\n"
                         "BindMirrorSurface m 0\n"
                         "draw \"textbox.png\" 100 120 into m\n");
  ASSERT_NE(run, nullptr);
  preview::ScenePlayer& player = *run->player;
  FrameStats stats;
  RunAllSteps(player, &stats);
  EXPECT_EQ(player.CommandErrors(), 0) << run->report.str();
  const vengine::RgbImage box = ReadRgb(kImagesFolder + "/textbox.png");
  // Without this an unread image would have no pixels to compare and the loop below would pass
  // without testing anything.
  ASSERT_GT(box.width, 0);
  for (int frame = 0; frame < 6; ++frame) {
    // Each round needs a new frame, because the flakes move and one of them could cross the box in
    // a later frame only.
    ASSERT_TRUE(preview::FireUntilFrame(player.Engine(), &stats));
    EXPECT_EQ(PixelsDifferingFrom(player, box, 100, 120), 0) << "frame " << frame;
  }
  // The snow falls around the box: beside it the display is not the plain
  // background.
  const vengine::RgbImage landscape = ReadRgb(kImagesFolder + "/landscape.png");
  // The box starts at column 100, so columns 0 to 99 lie wholly beside it. They hold 48000 pixels,
  // of which a little over one in a hundred must differ from the landscape.
  int snowy = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 100; ++x)
      if (DisplayAt(player, x, y) != ImageAt(landscape, x, y)) ++snowy;
  EXPECT_GT(snowy, 500);
}

// The wait puts one frame of snow over a black screen before the fill, so the filter already holds
// a background that the fill makes out of date. The filled rows 300 to 479 are the ones counted
// below.
TEST(ScenePlayerDrawing, FillIntoTheScreenWhileSnowingIsRedrawnWithSnowOverIt) {
  auto run = StartPlayer(std::string(kBusySnow) + "StartSnow\nwait 1 frames\nfill 0 300 640 180 200 0 0\n");
  ASSERT_NE(run, nullptr);
  preview::ScenePlayer& player = *run->player;
  FrameStats stats;
  RunToWait(player, &stats);
  ASSERT_TRUE(preview::FireUntilFrame(player.Engine(), &stats));
  RunAllSteps(player, &stats);
  ASSERT_TRUE(preview::FireUntilFrame(player.Engine(), &stats));
  int red = 0, whitened = 0, black = 0;
  for (int y = 300; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const vengine::Rgb p = DisplayAt(player, x, y);
      // Blending red (200, 0, 0) towards white raises green and blue together; halfway it is about
      // (227, 127, 127). So a pixel with both above 0 and red still at 200 or more is a flake over
      // the new fill. Other colours are not counted.
      if (p == vengine::Rgb{200, 0, 0}) ++red;
      else if (p.r >= 200 && p.g > 0 && p.b > 0) ++whitened;
      else if (p == vengine::Rgb{}) ++black;
    }
  // More than 57600 of the 115200 filled pixels must still be plain red.
  EXPECT_GT(red, 640 * 180 / 2);
  EXPECT_GT(whitened, 100);  // flakes blended over the red
  EXPECT_EQ(black, 0);       // nothing of the old black screen is left
}

// The view of g from (30, 10) reaches to (670, 490), inside its 700 by 500 pixels. The switch
// alone does not draw; the fill after it is the drawing at which the filter takes over the new
// surface, and it covers just the part in view.
TEST(ScenePlayerDrawing, SwitchedScreenSurfaceIsTakenOverAtTheNextDrawing) {
  auto run = StartPlayer(std::string(kBusySnow) +
                         "StartSnow\nwait 1 frames\n"
                         "surface g 700 500\n"
                         "fill 0 0 700 500 0 160 0 into g\n"
                         "switch g 30 10\n"
                         "fill 30 10 640 480 0 160 0\n");
  ASSERT_NE(run, nullptr);
  preview::ScenePlayer& player = *run->player;
  FrameStats stats;
  RunToWait(player, &stats);
  ASSERT_TRUE(preview::FireUntilFrame(player.Engine(), &stats));
  RunAllSteps(player, &stats);
  // Frames go on showing the overlay; its background is now the green
  // surface, seen from (30, 10).
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(preview::FireUntilFrame(player.Engine(), &stats));
  // The first screen was left black and g is wholly green, so a single black pixel would mean that
  // the old background is still being shown.
  int green = 0, black = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const vengine::Rgb p = DisplayAt(player, x, y);
      if (p == vengine::Rgb{0, 160, 0}) ++green;
      if (p == vengine::Rgb{}) ++black;
    }
  EXPECT_GT(green, 640 * 480 / 2);
  EXPECT_EQ(black, 0);
  // The engine shows what the filter presents, its overlay, again.
  ASSERT_FALSE(player.Engine().Presents().empty());
  // The check before this one has to stop the test when nothing was presented, since back() on an
  // empty list is undefined.
  EXPECT_EQ(player.Engine().ShownSurface(), player.Engine().Presents().back().surfaceId);
}

TEST(ScenePlayerDrawing, PauseFreezesTheFrameAndResumeGoesOn) {
  auto run = StartPlayer(std::string("background \"landscape.png\"\n") + kBusySnow +
                         "StartSnow\nwait 2 frames\nTogglePause\nwait 3 frames\nTogglePause 1\n");
  ASSERT_NE(run, nullptr);
  preview::ScenePlayer& player = *run->player;
  FrameStats stats;
  RunToWait(player, &stats);
  ASSERT_TRUE(preview::FireUntilFrame(player.Engine(), &stats));
  ASSERT_TRUE(preview::FireUntilFrame(player.Engine(), &stats));
  // The last moving frame, against which both the paused display and the first frame after the
  // pause are compared.
  const vengine::RgbImage running = preview::SurfaceToRgb(player.Engine().Display());
  RunToWait(player, &stats);  // pauses
  EXPECT_TRUE(preview::SnowLooksPaused(player.Engine(), stats));
  // Three slots, as many as the scene's second wait, and in each of them the call has to report
  // that no frame came.
  for (int slot = 0; slot < 3; ++slot) EXPECT_FALSE(preview::FireUntilFrame(player.Engine(), &stats));
  EXPECT_EQ(preview::SurfaceToRgb(player.Engine().Display()).rgb, running.rgb);
  RunAllSteps(player, &stats);  // resumes
  EXPECT_FALSE(preview::SnowLooksPaused(player.Engine(), stats));
  ASSERT_TRUE(preview::FireUntilFrame(player.Engine(), &stats));
  // An unchanged picture here would mean that the filter presents again but its flakes stand
  // still.
  EXPECT_NE(preview::SurfaceToRgb(player.Engine().Display()).rgb, running.rgb);
  EXPECT_EQ(player.CommandErrors(), 0);
}

}  // namespace
}  // namespace preview_test

namespace preview_test {
namespace {

// Scenes that parse but ask odd things of the engine and the filter. Each is
// played headless for a few frames; it must finish, give every image record
// back, and fail exactly the commands that are meant to fail (-1: the
// filter's own choice, not counted).
struct HostileCase {
  const char* label;
  std::string scene;
  int expectedErrors;
};

class HostileScenes : public ::testing::TestWithParam<HostileCase> {};

// Leaves out StartSnow, so a case can change the clip or regions first and start the snow itself.
const char kSnowOnLayer0[] =
    "LoadFlakeImage \"flake16\" 0\nSetLayerClip 0 0 0 640 480\nAddFlakeGroup 0 0 40 256\nShowLayers 0 1\n";

TEST_P(HostileScenes, PlayToTheEndWithoutFault) {
  auto run = StartPlayer(GetParam().scene);
  ASSERT_NE(run, nullptr);
  preview::HeadlessOptions options;
  // The longest waits in the table add up to four frames, so a case that waits longer needs a
  // higher number or Finished() fails.
  options.frames = 4;
  const preview::HeadlessResult result = preview::RunHeadless(*run->player, options, run->report);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(run->player->Finished());
  // Counted while the player still exists, so the records must have been given back by the end of
  // the run and not by the player's destructor.
  EXPECT_EQ(run->player->Engine().LiveImageRecords(), 0u);
  if (GetParam().expectedErrors >= 0) {
    EXPECT_EQ(run->player->CommandErrors(), GetParam().expectedErrors) << run->report.str();
  }
}

// Several numbers sit on an edge. The big surface is seen from (3456, 3616), and 3456 + 640 and
// 3616 + 480 are both 4096, so the view just touches its far corner. The region at (630, 470)
// leaves 10 by 10 pixels on the default screen. The fill from -5 spans the whole screen, while the
// one from -2147483648 has its far edge at -1 and misses it. In the case with replaced images, the
// load of "none" is the one failure.
const HostileCase kHostile[] = {
    {"region_far_off_screen",
     std::string(kSnowOnLayer0) + "SetLayerRegion 3 \"hill\" -5000 -5000\nSetLayerRegion 2 \"hill\" 630 470 255\n"
                                  "ShowLayers 2 1 3 1\nStartSnow\nwait 2 frames\n",
     -1},
    {"clip_beyond_the_screen",
     std::string(kSnowOnLayer0) + "SetLayerClip 0 -100 -100 100000 100000\nStartSnow\nwait 2 frames\n", 0},
    {"mirror_with_an_unknown_id",
     std::string(kSnowOnLayer0) + "StartSnow\nBindMirrorSurface 99999 0\nfill 0 0 64 64 9 9 9\nwait 2 frames\n", 0},
    {"mirror_is_the_screen_itself",
     std::string(kSnowOnLayer0) + "StartSnow\nBindMirrorSurface screen 0\nfill 10 10 64 64 9 9 9\nwait 2 frames\n", 0},
    {"commands_while_idle", "TogglePause\nStopSnow\nStopSnow\nTogglePause 1\nBindMirrorSurface\nStartSnow\n", 1},
    {"drawing_far_outside_while_snowing",
     std::string(kSnowOnLayer0) +
         "StartSnow\nwait 1 frames\ndraw \"textbox.png\" -100 -30\ndraw \"textbox.png\" 600 460\n"
         "fill -5 -5 2000000000 2000000000 1 2 3\nfill -2147483648 -2147483648 2147483647 2147483647 4 5 6\n"
         "wait 2 frames\n",
     0},
    {"switch_to_a_big_surface_far_in",
     std::string(kSnowOnLayer0) + "StartSnow\nwait 1 frames\nsurface big 4096 4096 3000 3000\nswitch big 3456 3616\n"
                                  "background \"landscape.png\"\nwait 2 frames\nswitch screen\nwait 1 frames\n",
     0},
    {"unknown_command_numbers", "10\n-1\n0x7FFFFFFF 1 2\n4294967295\n", 0},
    {"flake_as_wide_as_the_screen",
     "screen 32 32\nLoadFlakeImage \"flake32\" 0\nSetLayerClip 0 0 0 32 32\nAddFlakeGroup 0 0 5 256\n"
     "ShowLayers 0 1\nStartSnow\nwait 3 frames\n",
     -1},
    {"flake_wider_than_the_screen",
     "screen 16 16\nLoadFlakeImage \"flake32\" 0\nSetLayerClip 0 0 0 16 16\nAddFlakeGroup 0 0 5 256 1\n"
     "ShowLayers 0 1\nStartSnow\nwait 3 frames\n",
     -1},
    {"group_of_no_flakes", "LoadFlakeImage \"flake8\" 0\nAddFlakeGroup 0 0 0 256\nAddFlakeGroup 0 0 -5 256\n", -1},
    {"seventeen_groups_in_a_layer",
     [] {
       // Built by a function called on the spot, because a table entry cannot hold a loop.
       std::string s = "LoadFlakeImage \"flake8\" 0\nSetLayerClip 0 0 0 640 480\n";
       // A layer takes 16 groups, so only the last of the 17 is refused, which is the one error
       // expected.
       for (int i = 0; i < 17; ++i) s += "AddFlakeGroup 0 0 2 256\n";
       return s + "ShowLayers 0 1\nStartSnow\nwait 2 frames\n";
     }(),
     1},
    {"mirror_modes_while_paused",
     std::string(kSnowOnLayer0) + "surface m 640 480\nStartSnow\nwait 1 frames\nTogglePause\nBindMirrorSurface m 2\n"
                                  "draw \"textbox.png\" 5 5 into m\nBindMirrorSurface m 3\nBindMirrorSurface m 1\n"
                                  "wait 1 frames\nTogglePause 1\nwait 1 frames\nStopSnow\nwait 1 frames\n",
     0},
    {"images_replaced_while_snowing",
     std::string(kSnowOnLayer0) + "StartSnow\nwait 1 frames\nLoadFlakeImage \"flake32\" 0\nLoadFlakeImage \"none\" 0\n"
                                  "wait 2 frames\nSetLayerRegion 0 \"hill\"\nSetLayerRegion 0\nwait 1 frames\n",
     1},
};

// Mutated scenes that still parse go to the filter with whatever values the
// mutation left; each plays to its end.
TEST(HostileScenes, MutatedScenesThatParsePlayToTheEnd) {
  // A fixed seed gives the same run of random numbers each time, so a failing mutation can be met
  // again.
  std::mt19937 random(99);
  int played = 0;
  // Many mutations are skipped below, so the loop allows 2000 tries but stops as soon as 15 scenes
  // have played.
  for (int round = 0; round < 2000 && played < 15; ++round) {
    preview::ParseOutcome parsed =
        preview::ParseScene(MutateScene(kMutationSeedScene, random), "m.scene");
    if (!parsed.scene) continue;
    preview::DrawnImages images;
    // A returned value is an error: the mutation names an image that the folder lacks, and such a
    // scene cannot be played.
    if (preview::LoadDrawnImages(*parsed.scene, kImagesFolder, &images)) continue;
    const int64_t length = preview::SceneLengthInFrames(*parsed.scene, kFrameIntervalMs);
    if (length > 20) continue;  // a mutated wait; keep the test short
    preview::PlaySetup setup;
    setup.modulePath = kModulePath;
    setup.archiveFolder = kImagesFolder;
    std::ostringstream report;
    // Moves the scene and images out, so the length has to be worked out before this. The report
    // is declared ahead of the player and so outlives it.
    preview::ScenePlayer player(std::move(*parsed.scene), std::move(images), setup, report);
    std::string error;
    ASSERT_TRUE(player.Start(&error)) << error;
    preview::HeadlessOptions options;
    // One frame more than the waits need, so a scene without waits, of length 0, still asks for
    // one.
    options.frames = length + 1;
    EXPECT_TRUE(preview::RunHeadless(player, options, report).ok);
    EXPECT_TRUE(player.Finished());
    EXPECT_EQ(player.Engine().LiveImageRecords(), 0u);
    ++played;
  }
  // Keeps the test from passing on too few scenes: if the mutations stopped parsing, the loop
  // would run out of tries with fewer than 15 played.
  EXPECT_EQ(played, 15);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileScenes, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.label; });

}  // namespace
}  // namespace preview_test
