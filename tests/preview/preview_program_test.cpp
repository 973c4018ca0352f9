// The snow-preview program as a user runs it: exit codes, messages, and the
// live window under a virtual X display.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/live_display.h"
#include "preview/preview_test_support.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;

struct ExitCase {
  const char* label;
  const char* scene;      // written to t.scene; null: none
  const char* arguments;  // {scene} is replaced by the scene's path
  int exitCode;
  const char* output;     // a part of what it prints
};

class PreviewExitCodes : public ::testing::TestWithParam<ExitCase> {};

TEST_P(PreviewExitCodes, TellUsageSceneAndRunFailuresApart) {
  const ExitCase& c = GetParam();
  ScratchFolder scratch;
  std::string arguments = c.arguments;
  const std::string scenePath = scratch.File("t.scene");
  if (c.scene != nullptr) WriteText(scenePath, std::string("archive ") + "\"" + kImagesFolder + "\"\n" + c.scene);
  for (size_t at; (at = arguments.find("{scene}")) != std::string::npos;)
    arguments.replace(at, 7, Quote(scenePath));
  for (size_t at; (at = arguments.find("{out}")) != std::string::npos;)
    arguments.replace(at, 5, Quote(scratch.File("out")));
  const ProgramRun run = RunProgram(arguments, scratch);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  EXPECT_THAT(run.output, HasSubstr(c.output));
}

const ExitCase kExitCases[] = {
    {"help", nullptr, "--help", 0, "Exit codes: 0 success"},
    {"unknown_option", nullptr, "--fast", 2, "snow-preview: unknown option --fast (see snow-preview --help)\n"},
    {"live_option_headless", nullptr, "--out {out} --scale 2", 2, "--scale is for the live window"},
    {"nothing_to_write", nullptr, "--out {out} --no-png --no-gif", 2, "would write nothing"},
    {"bad_frame_count", nullptr, "--frames many", 2, "--frames: expected a number of frames"},
    {"two_scenes", nullptr, "a.scene b.scene", 2, "only one scene"},
    {"keys_with_headless", nullptr, "--frames 2 --script-keys 10:q", 2, "is for the live window"},
    {"scene_is_a_folder", nullptr, "/tmp --frames 1", 3, "/tmp: error: is a folder"},
    {"verbose_tells_every_answer", "LoadFlakeImage \"flake8\" 0\n", "--verbose {scene} --frames 1", 0,
     "t.scene:2: note: LoadFlakeImage returned FILTER_OK"},
    {"missing_scene", nullptr, "/nonexistent/x.scene --frames 1", 3, "/nonexistent/x.scene: error: no such scene file"},
    {"parse_error", "wait 3 frames\nStartSnow 1 \"x\n", "{scene} --frames 1", 3, "t.scene:3:13: error: expected a closing"},
    {"missing_drawn_image", "draw \"gone.png\" 0 0\n", "{scene} --frames 1", 3,
     "t.scene:2: error: no image file \"gone.png\" in the archive folder"},
    {"check_only", "background \"landscape.png\"\n", "--check {scene}", 0, "the scene and its images are fine"},
    {"check_finds_missing_flake_image", "set @name = \"flake9\"\nLoadFlakeImage @name 0\nSetLayerRegion 1 \"hil\" 0 0\n",
     "--check {scene}", 3, "t.scene:3: error: the archive folder "},
    {"check_names_the_region_mask", "SetLayerRegion 1 \"hil\" 0 0\n", "--check {scene}", 3,
     "has no image named \"hil\" (looked for hil.alpha and hil.png)"},
    {"warning_strict", "LoadFlakeImage \"flake8\" 0\nAddFlakeGroup 0 0 10 256\nShowLayers 0 1\nStartSnow\nwait 2 frames\n",
     "--strict {scene} --frames 2", 3, "t.scene: 1 warning (--strict: exit 3)"},
    {"filter_error_goes_on", "LoadFlakeImage \"flake8\" 16\nLoadFlakeImage \"none\" 0\n", "{scene} --frames 1", 0,
     "t.scene:3: error: LoadFlakeImage returned FILTER_ERROR (65534)"},
    {"filter_error_strict", "LoadFlakeImage \"flake8\" 16\n", "--strict {scene} --frames 1", 3,
     "1 command returned FILTER_ERROR"},
    {"version", nullptr, "--version", 0, "snow-preview " SNOW_VERSION "\n"},
    {"missing_module", "wait 1 frames\n", "--plugin /nonexistent/revi.vov {scene} --frames 1", 1, "revi.vov"},
    {"headless_writes_frames", "wait 2 frames\n", "{scene} --out {out}", 0, "2 frames"},
    {"headless_one_frame", "wait 1 frames\n", "{scene} --out {out}", 0, "snow-preview: 1 frame (0 of the filter)"},
    {"video_of_unknown_format", nullptr, "--video {out}.avi", 2,
     "--video: expected a file name ending in one of mp4, mkv, mov, webm, gif (its format follows the ending)"},
    {"video_of_an_odd_screen", "screen 161 120\nwait 1 frames\n", "{scene} --video {out}.mp4", 1,
     "the screen is 161 x 120; a video needs an even width and height"},
    {"overwrite_without_files", nullptr, "--frames 1 --overwrite", 2,
     "--overwrite is about the files of --out, --gif or --video, and none is given"},
    {"video_alone", "wait 2 frames\n", "{scene} --video {out}.webm", 0, "snow-preview: 2 frames (0 of the filter) in "},
};

INSTANTIATE_TEST_SUITE_P(Table, PreviewExitCodes, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.label; });

TEST(PreviewProgram, HeadlessRunWritesPngFramesAndTheGif) {
  ScratchFolder scratch;
  WriteText(scratch.File("t.scene"), "archive \"" + kImagesFolder + "\"\nbackground \"landscape.png\"\nwait 3 frames\n");
  const ProgramRun run = RunProgram(Quote(scratch.File("t.scene")) + " --out " + Quote(scratch.File("out")), scratch);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (int i = 1; i <= 3; ++i) {
    const vengine::RgbImage frame = ReadRgb(scratch.File("out/frame-000" + std::to_string(i) + ".png"));
    const vengine::RgbImage landscape = ReadRgb(kImagesFolder + "/landscape.png");
    EXPECT_EQ(frame.rgb, landscape.rgb);  // no snow in this scene: the background as it is
  }
  EXPECT_FALSE(std::filesystem::exists(scratch.File("out/frame-0004.png")));
  EXPECT_EQ(ReadBytes(scratch.File("out/run.gif")).substr(0, 6), "GIF89a");
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A second run into the same folder is refused, and --overwrite replaces
// exactly the earlier run's files: no frame of the first run is left to be
// taken for one of the second.
TEST(PreviewProgram, ReusedOutFolderIsRefusedUnlessOverwriteAndThenHoldsOnlyTheNewRun) {
  ScratchFolder scratch;
  const std::string scene = scratch.File("t.scene");
  WriteText(scene, "archive \"" + kImagesFolder + "\"\nbackground \"landscape.png\"\nwait 5 frames\n");
  const std::string out = scratch.File("out");
  ASSERT_EQ(RunProgram(Quote(scene) + " --out " + Quote(out), scratch).exitCode, 0);
  WriteText(out + "/notes.txt", "mine");

  const ProgramRun refused = RunProgram(Quote(scene) + " --out " + Quote(out) + " --frames 3", scratch);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.output, HasSubstr("holds 6 files of an earlier run (frame-N.png, run.gif); add --overwrite"));
  EXPECT_EQ(FolderEntries(out).size(), 7u);

  const ProgramRun replaced = RunProgram(Quote(scene) + " --out " + Quote(out) + " --frames 3 --overwrite", scratch);
  ASSERT_EQ(replaced.exitCode, 0) << replaced.output;
  EXPECT_EQ(FolderEntries(out), (std::vector<std::string>{"frame-0001.png", "frame-0002.png", "frame-0003.png",
                                                           "notes.txt", "run.gif"}));
}

// run.gif is renamed into place at the end with the frames' permissions.
TEST(PreviewProgram, TheGifGetsThePermissionsOfTheFrames) {
  ScratchFolder scratch;
  WriteText(scratch.File("t.scene"), "archive \"" + kImagesFolder + "\"\nwait 2 frames\n");
  const std::string out = scratch.File("out");
  ASSERT_EQ(RunProgram(Quote(scratch.File("t.scene")) + " --out " + Quote(out), scratch, "umask 027; ").exitCode, 0);
  const auto frame = std::filesystem::status(out + "/frame-0001.png").permissions();
  EXPECT_EQ(std::filesystem::status(out + "/run.gif").permissions(), frame);
  EXPECT_EQ(frame, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                       std::filesystem::perms::group_read);
}

// A signal ends a headless run at once with 128 + its number; the frames
// written so far stay, and neither run.gif nor a part of it is left.
TEST(PreviewProgram, SignalEndsTheRunWithANonZeroCodeAndNoPartialGifOrVideo) {
  ScratchFolder scratch;
  WriteText(scratch.File("t.scene"), "screen 16 16\nwait 200000 frames\n");
  const std::string out = scratch.File("out");
  // The signal comes once the first frame is on disk (at most 30 s on), so
  // that a slow start on a loaded machine does not end the run before it.
  const ProgramRun run = RunProgram(Quote(scratch.File("t.scene")) + " --out " + Quote(out) + " --video " +
                                        Quote(out + "/run.mp4") + " & i=0; until ls " + Quote(out) +
                                        " 2>/dev/null | grep -q '^frame-' || [ $i -ge 300 ]; do sleep 0.1; "
                                        "i=$((i + 1)); done; sleep 0.5; kill -TERM $!; wait $!; exit $?",
                                    scratch);
  EXPECT_EQ(run.exitCode, 128 + 15) << run.output;
  EXPECT_THAT(run.output, HasSubstr("stopped by signal 15 after"));
  const std::vector<std::string> left = FolderEntries(out);
  ASSERT_FALSE(left.empty());
  for (const std::string& name : left) EXPECT_EQ(name.rfind("frame-", 0), 0u) << name;
}

// Without a display the live window fails at once, saying what to do.
TEST(PreviewProgram, NoDisplayFailsAtOnceWithExitOne) {
  ScratchFolder scratch;
  WriteText(scratch.File("t.scene"), "archive \"" + kImagesFolder + "\"\nwait 100000 frames\n");
  const ProgramRun run =
      RunProgram(Quote(scratch.File("t.scene")), scratch, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 ");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.output, HasSubstr("snow-preview: cannot open a window: no display (DISPLAY is not set); without a "
                                    "display, play headless: --frames N --out DIR"));
}

// The bundled scene played from the source tree: its images are made by
// the build, and the message says where.
TEST(PreviewProgram, DefaultSceneFromTheSourceTreeSaysWhereItsImagesAre) {
  ScratchFolder scratch;
  const ProgramRun run = RunProgram(Quote(kDefaultScene) + " --frames 1", scratch);
  if (std::filesystem::exists(std::filesystem::path(kDefaultScene).parent_path() / "images"))
    GTEST_SKIP() << "the source tree holds images of its own";
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_THAT(run.output, HasSubstr("note: the bundled scenes' images are made by the build in " +
                                    std::filesystem::weakly_canonical(kImagesFolder).string() +
                                    "; add --archive with that folder"));
}

// The same broken PNG gets the same words from the previewer (drawn, or
// loaded by the filter) and from the packer.
TEST(PreviewProgram, BrokenPngIsNamedAlikeByBothTools) {
  ScratchFolder scratch;
  WriteText(scratch.File("bad.png"), ReadBytes(kImagesFolder + "/flake8.png").substr(0, 100));
  const std::string words = "bad.png: broken PNG: the file ends early or cannot be read";
  WriteText(scratch.File("draw.scene"), "background \"bad.png\"\n");
  EXPECT_THAT(RunProgram(Quote(scratch.File("draw.scene")) + " --frames 1", scratch).output, HasSubstr(words));
  WriteText(scratch.File("load.scene"), "LoadFlakeImage \"bad\" 0\n");
  EXPECT_THAT(RunProgram(Quote(scratch.File("load.scene")) + " --frames 1", scratch).output,
              HasSubstr("cannot load image file " + scratch.File(words)));
  // RunProgram starts the previewer: --version keeps that part short.
  const ProgramRun packed = RunProgram("--version; " + Quote(SNOW_PACK_PROGRAM) + " " + Quote(scratch.File("bad.png")) +
                                           " -o " + Quote(scratch.File("bad.alpha")),
                                       scratch);
  EXPECT_EQ(packed.exitCode, 1);
  EXPECT_THAT(packed.output, HasSubstr("snow-pack: " + scratch.File(words)));
}

// The live window under Xvfb: the previewer's own screenshot key, pressed by
// --script-keys, saves what the window shows; it must be the default
// scene's background with snow over it.
TEST(PreviewLiveWindow, ScreenshotKeyUnderXvfbShowsSnowOverTheBackground) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string shots = scratch.File("shots");
  const ProgramRun run = RunProgram("--shots " + Quote(shots) + " --script-keys 1200:s,1300:q " +
                                        Quote(kDefaultScene) + " --archive " + Quote(kImagesFolder),
                                    scratch, LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("screenshot "));
  const vengine::RgbImage shot = ReadRgb(shots + "/default-shot-0001.png");
  const vengine::RgbImage background = ReadRgb(kImagesFolder + "/landscape.png");
  ASSERT_EQ(shot.width, background.width);
  ASSERT_EQ(shot.height, background.height);
  int same = 0, whiter = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const vengine::Rgb s = ImageAt(shot, x, y), b = ImageAt(background, x, y);
      if (s == b) ++same;
      if (s.r >= b.r + 24 && s.g >= b.g + 24 && s.b >= b.b + 24) ++whiter;
    }
  const int pixels = shot.width * shot.height;
  EXPECT_GT(same, pixels / 2) << "the background does not show";
  EXPECT_GT(whiter, 300) << "no snow over the background";
  EXPECT_LT(same, pixels) << "nothing over the background";
}

// Pause holds the picture, a single step moves it on by a frame, and a
// reload plays the scene as it now stands on disk.
TEST(PreviewLiveWindow, PauseStepAndReloadKeys) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string shots = scratch.File("shots");
  const ProgramRun run =
      RunProgram("--shots " + Quote(shots) + " --script-keys 500:space,600:s,900:s,1000:n,1100:s,1200:r,1500:q " +
                     Quote(kDefaultScene) + " --archive " + Quote(kImagesFolder),
                 scratch, LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("reloaded"));
  const std::string paused = ReadBytes(shots + "/default-shot-0001.png");
  ASSERT_FALSE(paused.empty());
  EXPECT_TRUE(paused == ReadBytes(shots + "/default-shot-0002.png")) << "the picture moved while paused";
  EXPECT_FALSE(paused == ReadBytes(shots + "/default-shot-0003.png")) << "a single step did not move it";
}

TEST(PreviewLiveWindow, ReloadOfABrokenSceneKeepsTheOldOnePlaying) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string scene = scratch.File("live.scene");
  WriteText(scene, "archive \"" + kImagesFolder + "\"\nbackground \"landscape.png\"\nwait 100 frames\n");
  // The scene breaks on disk while it plays, and the reload key comes after.
  // The break waits for the window's first screenshot rather than for a
  // fixed time, so that a slow start on a loaded machine cannot make the
  // program read the broken scene at its start.
  const std::string shots = scratch.File("shots");
  const ProgramRun run =
      RunProgram("--shots " + Quote(shots) + " --script-keys 100:s,3000:r,3300:q " + Quote(scene), scratch,
                 AfterTheFirstShot(shots, "printf 'Snowfall 3\\n' >> " + Quote(scene)) + LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("live.scene:4:1: error: expected a step"));
  EXPECT_THAT(run.output, HasSubstr("the scene was not reloaded; the old one plays on"));
}

}  // namespace
}  // namespace preview_test
