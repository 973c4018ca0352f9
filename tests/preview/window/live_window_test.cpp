// The live window under a virtual X display: its size on small and large
// displays, and the picture it draws.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <sys/stat.h>

#include <array>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "preview/live_display.h"
#include "preview/preview_test_support.h"
#include "tools/preview/tuning/unsaved_copy.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;

// At a whole scale each pixel of the engine's picture is a square of window
// pixels, exactly: the window shot (w) and the engine's picture (s) of the
// same paused frame agree pixel for pixel.
TEST(LiveWindowFit, WholeScaleDrawsEachPixelAsASquare) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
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
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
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

// The timeline keys move to frames forward and back, each the picture a
// headless run gives for that frame; --from-frame starts the window there.
TEST(LiveWindowTimeline, KeysJumpForwardAndBackToTheHeadlessFrames) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string shots = scratch.File("shots");
  const ProgramRun run = RunProgram("--from-frame 40 --shots " + Quote(shots) +
                                        " --script-keys 300:space,400:s,500:left,600:s,700:pageup,800:s,900:pagedown,"
                                        "1000:pagedown,1100:s,1200:home,1300:s,1400:q " +
                                        Quote(kDefaultScene) + " --archive " + Quote(kImagesFolder),
                                    scratch, LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::regex shot("screenshot (\\S+) \\(frame ([0-9]+)\\)");
  std::vector<std::pair<std::string, int>> shown;
  for (std::sregex_iterator it(run.output.begin(), run.output.end(), shot), end; it != end; ++it)
    shown.emplace_back((*it)[1], std::stoi((*it)[2]));
  ASSERT_EQ(shown.size(), 5u) << run.output;
  const int paused = shown[0].second;
  EXPECT_GE(paused, 40);
  const int page = 1000 / 42;
  const std::vector<int> expected = {paused, paused - 1, paused - 1 - page, paused - 1 + page, 1};
  const std::string out = scratch.File("out");
  ASSERT_EQ(RunProgram(Quote(kDefaultScene) + " --archive " + Quote(kImagesFolder) + " --frames " +
                           std::to_string(paused + page) + " --no-gif --out " + Quote(out),
                       scratch)
                .exitCode,
            0);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].second, expected[i]) << "shot " << i;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04d.png", shown[i].second);
    EXPECT_TRUE(ReadBytes(shown[i].first) == ReadBytes(out + name)) << "shot " << i << " is not frame " << shown[i].second;
  }
}

// A fraction asked for with --scale opens the window at that size, on a
// display that could hold more.
TEST(LiveWindowFit, AFractionalScaleAskedForIsKept) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string shots = scratch.File("shots");
  const ProgramRun run = RunProgram("--scale 0.5 --shots " + Quote(shots) + " --script-keys 700:w,900:q " +
                                        Quote(kDefaultScene) + " --archive " + Quote(kImagesFolder),
                                    scratch, LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, ::testing::Not(HasSubstr("the display is smaller")));
  const vengine::RgbImage window = ReadRgb(shots + "/default-window-shot-0001.png");
  EXPECT_EQ(window.width, 320);
  EXPECT_EQ(window.height, 240);
}

bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// A scene whose one clip lies clear of the panel (at the right edge), on
// the left of the screen: snow falls only inside it.
std::string ClipScene(int clipWidth) {
  return "archive \"" + kImagesFolder + "\"\r\nbackground \"landscape.png\"\r\nLoadFlakeImage \"flake16\" 0\r\n" +
         "# the clip to drag\r\nSetLayerClip 0  40 100 " + std::to_string(clipWidth) +
         " 200   # x y w h\r\nAddFlakeGroup 0 0 400 256\r\nShowLayers 0 1\r\nStartSnow\r\nwait 2000 frames\r\n";
}

// Writes a script that presses and drags in the window with xdotool, as a
// user would, in the background, then runs the command it is given.
std::string DriveScript(const ScratchFolder& scratch, const std::string& actions) {
  const std::string path = scratch.File("drive.sh");
  // The actions start once the window shows a frame of the scene, not
  // after a fixed time: on a loaded machine a window may take seconds to
  // open and play.
  WriteText(path,
            "(\n  w=$(timeout 60 xdotool search --sync --name 'snow-preview: .*frame [0-9]' | head -1)\n"
            "  [ -n \"$w\" ] || w=$(xdotool search --name snow-preview | head -1)\n  sleep 0.5\n" +
                actions + ") &\nexec \"$@\"\n");
  return "sh " + Quote(path) + " ";
}

// Tab, then the right edge of ClipScene(200)'s clip dragged from x 240 to
// 280 in four steps, until the title shows the change.
const char* const kOpenThePanelAndDragTheClipEdge =
    "  xdotool key --window $w Tab\n  sleep 0.5\n"
    "  xdotool mousemove --window $w 240 200 mousedown 1\n"
    "  for x in 250 260 270 280; do sleep 0.1; xdotool mousemove --window $w $x 200; done\n"
    "  sleep 0.3\n  xdotool mouseup 1\n"
    // The drag is one edit once the title says so; a loaded machine may
    // take a while to work through the queued mouse events.
    "  timeout 30 xdotool search --sync --name 'snow-preview: .*[(]changed[)]' >/dev/null\n  sleep 0.3\n";

// The panel opens, the clip's right edge is dragged 40 pixels to the right
// on the picture, and the scene is saved: the file differs from the old one
// in that number alone (comments, spacing and CRLF line ends kept), and the
// picture after the change shows snow in the strip the clip gained and
// nothing outside the clip. One undo takes the whole drag back.
TEST(LiveWindowPanel, DraggingAClipEdgeAndSavingWritesTheNumberBack) {
  if (!HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb, xdotool)";
  ScratchFolder scratch;
  const std::string scene = scratch.File("clip.scene");
  WriteText(scene, ClipScene(200));
  const std::string shots = scratch.File("shots");
  const std::string actions =
      std::string(kOpenThePanelAndDragTheClipEdge) +
      "  xdotool key --window $w space ctrl+s\n  sleep 0.5\n  xdotool key --window $w s\n  sleep 0.3\n"
      "  cp " + Quote(scene) + " " + Quote(scratch.File("saved.scene")) + "\n"
      // The whole drag is one step to undo.
      "  xdotool key --window $w ctrl+z\n  sleep 0.3\n  xdotool key --window $w ctrl+s\n  sleep 0.3\n"
      "  xdotool key --window $w q\n";
  const ProgramRun run = RunProgram("--shots " + Quote(shots) + " " + Quote(scene), scratch,
                                    LiveRunPrefix() + DriveScript(scratch, actions));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("saved " + scene));
  EXPECT_EQ(ReadBytes(scratch.File("saved.scene")), ClipScene(240));
  EXPECT_EQ(ReadBytes(scene), ClipScene(200)) << "one undo did not take the whole drag back";

  const vengine::RgbImage shot = ReadRgb(shots + "/clip-shot-0001.png");
  const vengine::RgbImage background = ReadRgb(kImagesFolder + "/landscape.png");
  ASSERT_EQ(shot.width, background.width);
  int outside = 0, gained = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const bool inClip = x >= 40 && x < 280 && y >= 100 && y < 300;
      const bool differs = ImageAt(shot, x, y) != ImageAt(background, x, y);
      if (!inClip && differs) ++outside;
      if (inClip && x >= 240 && differs) ++gained;
    }
  EXPECT_EQ(outside, 0) << "snow outside the clip";
  EXPECT_GT(gained, 100) << "no snow where the clip grew";
}

// The file changes on disk while the panel holds a change: nothing is
// reloaded, and saving refuses, leaving the other editor's bytes alone.
TEST(LiveWindowPanel, SavingRefusesWhenTheFileChangedOnDisk) {
  if (!HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb, xdotool)";
  ScratchFolder scratch;
  const std::string scene = scratch.File("clip.scene");
  WriteText(scene, ClipScene(200));
  const std::string elsewhere = ClipScene(200) + "# edited elsewhere\r\n";
  const std::string actions = std::string(kOpenThePanelAndDragTheClipEdge) + "  printf '%s' " + Quote(elsewhere) +
                              " > " + Quote(scene) + "\n  sleep 1\n  xdotool key --window $w ctrl+s\n  sleep 0.3\n" +
                              "  xdotool key --window $w q\n  sleep 0.5\n  xdotool key --window $w ctrl+d\n";
  const ProgramRun run = RunProgram(Quote(scene), scratch, LiveRunPrefix() + DriveScript(scratch, actions));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("the unsaved changes to " + scene + " are discarded"));
  EXPECT_THAT(run.output, HasSubstr("changed on disk; the panel's changes are kept"));
  EXPECT_THAT(run.output, HasSubstr("snow-preview: not saved: " + scene + " has changed on disk"));
  EXPECT_THAT(run.output, ::testing::Not(HasSubstr("not saved: not saved")));
  EXPECT_THAT(run.output, ::testing::Not(HasSubstr("reloaded")));
  EXPECT_EQ(ReadBytes(scene), elsewhere);
}

// The presets menu applies a recipe to the scene as an edit, and saving
// writes it into the file. The menu sits in the panel's menu bar, the panel
// at the window's right edge (340 pixels wide from x 292 in a 640-pixel
// window): "Presets" at (350, 36), its first entry, behind-a-mask, below.
TEST(LiveWindowPanel, PresetsMenuAppliesARecipe) {
  if (!HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb, xdotool)";
  ScratchFolder scratch;
  const std::string scene = scratch.File("clip.scene");
  WriteText(scene, ClipScene(200));
  const std::string actions =
      "  xdotool key --window $w Tab\n  sleep 0.5\n"
      "  xdotool mousemove --window $w 350 36 click 1\n  sleep 0.5\n"
      "  xdotool mousemove --window $w 370 58 click 1\n  sleep 1\n"
      "  xdotool key --window $w ctrl+s\n  sleep 0.3\n  xdotool key --window $w q\n";
  const ProgramRun run = RunProgram(Quote(scene), scratch, LiveRunPrefix() + DriveScript(scratch, actions));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string saved = ReadBytes(scene);
  EXPECT_THAT(saved, HasSubstr("# The preset \"behind-a-mask\""));
  EXPECT_THAT(saved, ::testing::Not(HasSubstr("SetLayerClip 0  40 100 200 200")));
  EXPECT_THAT(saved, HasSubstr("background \"landscape.png\"\r\n"));  // the scene's own lines stay
}

// A broken edit on disk keeps the old scene playing and says why, on the
// terminal and over the bottom of the picture, panel or not.
TEST(LiveWindowReload, ABrokenEditShowsItsErrorInTheWindow) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string scene = scratch.File("live.scene");
  // A clip wide enough to draw no warning: the picture before the edit
  // has nothing over it.
  WriteText(scene, ClipScene(400));
  const std::string shots = scratch.File("shots");
  const std::string breakIt = AfterTheFirstShot(shots, "printf 'Snowfall 3\\n' >> " + Quote(scene));
  const ProgramRun run = RunProgram("--shots " + Quote(shots) + " --script-keys 400:space,500:w,3000:w,3100:s,3200:q " +
                                        Quote(scene),
                                    scratch, breakIt + LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("live.scene:10:1: error: expected a step"));
  EXPECT_THAT(run.output, HasSubstr("the scene was not reloaded; the old one plays on"));
  const vengine::RgbImage before = ReadRgb(shots + "/live-window-shot-0001.png");
  const vengine::RgbImage after = ReadRgb(shots + "/live-window-shot-0002.png");
  const vengine::RgbImage picture = ReadRgb(shots + "/live-shot-0001.png");
  ASSERT_EQ(after.width, picture.width);
  // The old scene still plays: the picture is its frame, the same as
  // before the edit (paused), and only the bottom half of the window, where
  // the error is, differs.
  EXPECT_TRUE(before.rgb == picture.rgb);
  int redder = 0, elsewhere = 0;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x) {
      const vengine::Rgb a = ImageAt(after, x, y), p = ImageAt(picture, x, y);
      if (a == p) continue;
      if (y >= after.height / 2 && a.r > a.b) ++redder;
      if (y < after.height / 2) ++elsewhere;
    }
  EXPECT_GT(redder, 2000) << "no error over the picture";
  EXPECT_EQ(elsewhere, 0);
}

// Errors and warnings are on the picture with the panel closed, over its
// bottom half and nowhere else, errors in red and warnings in amber, and
// the useful part first on the terminal: where, what, the word meant.
TEST(LiveWindowNotices, ErrorsAndWarningsShowOnThePictureWithThePanelClosed) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  const std::string missingImage = [] {
    std::string text = ClipScene(400);
    return text.replace(text.find("\"flake16\""), 9, "\"nosuch\"");
  }();
  const struct {
    const char* name;
    std::string scene;
    bool red;          // else amber
    const char* said;  // on the terminal
  } cases[] = {
      {"a missing image", missingImage, true, "clip.scene:3: error: LoadFlakeImage returned FILTER_ERROR"},
      {"a clip that shows a small share", ClipScene(200), false, "clip.scene:5: warning: layer 0's clip"},
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    const std::string scene = scratch.File("clip.scene");
    WriteText(scene, c.scene);
    const std::string shots = scratch.File("shots");
    const ProgramRun run = RunProgram("--shots " + Quote(shots) + " --script-keys 400:space,500:s,600:w,800:q " +
                                          Quote(scene),
                                      scratch, LiveRunPrefix());
    EXPECT_THAT(run.output, HasSubstr(c.said)) << c.name;
    const vengine::RgbImage window = ReadRgb(shots + "/clip-window-shot-0001.png");
    const vengine::RgbImage picture = ReadRgb(shots + "/clip-shot-0001.png");
    ASSERT_EQ(window.width, picture.width) << c.name;
    int coloured = 0, elsewhere = 0;
    for (int y = 0; y < window.height; ++y)
      for (int x = 0; x < window.width; ++x) {
        const vengine::Rgb w = ImageAt(window, x, y), p = ImageAt(picture, x, y);
        if (w == p) continue;
        if (y < window.height / 2) ++elsewhere;
        // Red: red well over green; amber: red and green over blue.
        else if (c.red ? w.r > w.g + 40 : (w.r > w.b + 30 && w.g > w.b + 10)) ++coloured;
      }
    EXPECT_GT(coloured, 2000) << c.name << ": nothing over the picture";
    EXPECT_EQ(elsewhere, 0) << c.name;
  }
}

// A word that is no step: the terminal and the picture say where, what
// was found and the word meant before the list of the words there are.
TEST(LiveWindowNotices, DidYouMeanComesBeforeTheListOfWords) {
  ScratchFolder scratch;
  const std::string scene = scratch.File("t.scene");
  WriteText(scene, "StartSnwo\n");
  const ProgramRun run = RunProgram("--check " + Quote(scene), scratch);
  const size_t meant = run.output.find("(did you mean 'StartSnow'?)");
  const size_t list = run.output.find("the steps are screen");
  ASSERT_NE(meant, std::string::npos) << run.output;
  ASSERT_NE(list, std::string::npos) << run.output;
  EXPECT_LT(meant, list);
  EXPECT_THAT(run.output, HasSubstr("t.scene:1:1: error: expected a step, a command name or a command number, found "
                                    "the word 'StartSnwo' (did you mean 'StartSnow'?); the steps are"));
}

// An editor that saves by writing a new file and renaming it over the
// scene: the window notices by itself, reloads, and stays at the frame it
// was paused on, which is then the new scene's frame as a headless run
// gives it.
TEST(LiveWindowReload, RenameOverTheSceneReloadsItAtTheSameFrame) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string scene = scratch.File("live.scene");
  WriteText(scene, ClipScene(200));
  const std::string shots = scratch.File("shots");
  // Paused, then a first shot; the rename waits for that shot, and the
  // second shot comes well after it.
  const std::string rename =
      AfterTheFirstShot(shots, "printf '%s' " + Quote(ClipScene(120)) + " > " + Quote(scratch.File("new.tmp")) +
                                   " && mv " + Quote(scratch.File("new.tmp")) + " " + Quote(scene));
  const ProgramRun run = RunProgram("--shots " + Quote(shots) + " --script-keys 400:space,500:s,3500:s,3600:q " +
                                        Quote(scene),
                                    scratch, rename + LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(run.output, match, std::regex("reloaded .*live.scene at frame ([0-9]+)"))) << run.output;
  const int frame = std::stoi(match[1]);
  EXPECT_GT(frame, 1);
  const std::string out = scratch.File("out");
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%04d.png", frame);
  ASSERT_EQ(RunProgram(Quote(scene) + " --frames " + std::to_string(frame) + " --no-gif --out " + Quote(out), scratch).exitCode, 0);
  EXPECT_TRUE(ReadBytes(shots + "/live-shot-0002.png") == ReadBytes(out + name))
      << "the reloaded scene at frame " << frame << " is not the headless run's frame";
  EXPECT_FALSE(ReadBytes(shots + "/live-shot-0001.png") == ReadBytes(shots + "/live-shot-0002.png"));
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The questions about unsaved changes as an author answers them, from a
// copy left by a stopped run (ClipScene(240) made on ClipScene(200)): what
// the scene and the copy hold at the end, and the exit code. A failed save
// leaves the question asked again at quitting; changes the author discards
// end the run with 0, as any quit the author chose.
TEST(LiveWindowUnsaved, TheAnswersToTheQuestionsDecideWhatIsKept) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  const struct {
    const char* name;
    const char* keys;
    bool readOnly;
    bool sceneChangedSince;  // the scene is ClipScene(120) when the window opens
    int savedWidth;          // the clip width the scene holds at the end
    bool copyStays;
    const char* said;
  } cases[] = {
      {"restore, quit, save", "600:ctrl+r,900:q,1200:ctrl+s", false, false, 240, false, "saved "},
      {"restore, quit, discard", "600:ctrl+r,900:q,1200:ctrl+d", false, false, 200, false, "are discarded"},
      {"restore, escape asks, cancel, quit asks again, discard", "600:ctrl+r,900:escape,1100:escape,1300:q,1600:ctrl+d",
       false, false, 200, false, "are discarded"},
      {"decide later, then nothing to ask", "600:escape,900:q", false, false, 200, true, "holds changes"},
      {"discard the copy", "600:ctrl+d,900:q", false, false, 200, false, "its changes discarded"},
      {"read-only: restore, save refused, save anyway", "600:ctrl+r,900:ctrl+s,1200:ctrl+s,1500:q", true, false, 240,
       false, "is read-only"},
      {"read-only: a failed save, then quit asks, discard", "600:ctrl+r,900:ctrl+s,1100:escape,1300:q,1600:ctrl+d", true,
       false, 200, false, "are discarded"},
      {"the scene changed since: nothing to restore", "600:ctrl+r,900:q", false, true, 120, true,
       "the scene has changed on disk since"},
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    const std::string scene = scratch.File("clip.scene");
    const std::string copy = scene + ".unsaved";
    WriteText(scene, ClipScene(200));
    std::string error;
    ASSERT_TRUE(preview::WriteUnsavedCopy(scene, ClipScene(200), ClipScene(240), &error)) << error;
    if (c.sceneChangedSince) WriteText(scene, ClipScene(120));
    if (c.readOnly) ::chmod(scene.c_str(), 0444);
    const ProgramRun run =
        RunProgram("--script-keys " + std::string(c.keys) + " " + Quote(scene), scratch, LiveRunPrefix());
    EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
    EXPECT_EQ(ReadBytes(scene), ClipScene(c.savedWidth)) << c.name << "\n" << run.output;
    EXPECT_EQ(Exists(copy), c.copyStays) << c.name << "\n" << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.said)) << c.name;
    struct stat info {};
    ASSERT_EQ(::stat(scene.c_str(), &info), 0);
    EXPECT_EQ((info.st_mode & 0200) == 0, c.readOnly) << c.name << ": the mode changed";
  }
}

// A stop signal while the panel holds changes (a clip edge dragged) writes
// them beside the scene, says where, and ends with the signal's code as
// before; the scene is untouched. Without changes nothing is written. The
// next start takes them back (ctrl+r) and saves them (ctrl+s).
TEST(LiveWindowUnsaved, AStopSignalKeepsTheChangesBesideTheScene) {
  if (!HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb, xdotool)";
  const struct {
    const char* signal;
    int exitCode;
    bool edited;
  } cases[] = {
      {"TERM", 143, true},
      {"HUP", 129, true},
      {"INT", 130, true},
      {"TERM", 143, false},
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    const std::string scene = scratch.File("clip.scene");
    const std::string copy = scene + ".unsaved";
    WriteText(scene, ClipScene(200));
    // The drive script's shell became the program (exec): $$ is its id.
    const std::string actions = std::string(c.edited ? kOpenThePanelAndDragTheClipEdge : "  sleep 1\n") +
                                "  kill -" + c.signal + " $$\n";
    const ProgramRun run = RunProgram(Quote(scene), scratch, LiveRunPrefix() + DriveScript(scratch, actions));
    const std::string name = std::string("SIG") + c.signal + (c.edited ? " with changes" : " without");
    EXPECT_EQ(run.exitCode, c.exitCode) << name << "\n" << run.output;
    EXPECT_EQ(ReadBytes(scene), ClipScene(200)) << name;
    ASSERT_EQ(Exists(copy), c.edited) << name << "\n" << run.output;
    if (!c.edited) continue;
    EXPECT_THAT(run.output, HasSubstr("with unsaved changes; they are kept in " + copy)) << name;
    const std::string kept = ReadBytes(copy);
    EXPECT_EQ(kept.substr(kept.find('\n') + 1), ClipScene(240)) << name;
  }

  ScratchFolder scratch;
  const std::string scene = scratch.File("clip.scene");
  WriteText(scene, ClipScene(200));
  std::string error;
  ASSERT_TRUE(preview::WriteUnsavedCopy(scene, ClipScene(200), ClipScene(240), &error)) << error;
  const ProgramRun run = RunProgram("--script-keys 600:ctrl+r,900:ctrl+s,1100:q " + Quote(scene), scratch, LiveRunPrefix());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadBytes(scene), ClipScene(240)) << run.output;
  EXPECT_FALSE(Exists(scene + ".unsaved"));
}

// Headless runs and --check play the scene on disk and only say that a
// copy of unsaved changes is there; they never take it back or remove it.
TEST(LiveWindowUnsaved, RunsWithoutTheWindowOnlyMentionTheCopy) {
  ScratchFolder scratch;
  const std::string scene = scratch.File("clip.scene");
  WriteText(scene, ClipScene(200));
  std::string error;
  ASSERT_TRUE(preview::WriteUnsavedCopy(scene, ClipScene(200), ClipScene(240), &error)) << error;
  for (const std::string& how : {std::string("--check"), "--frames 2 --no-gif --out " + Quote(scratch.File("out"))}) {
    const ProgramRun run = RunProgram(how + " " + Quote(scene), scratch);
    EXPECT_EQ(run.exitCode, 0) << how << "\n" << run.output;
    EXPECT_THAT(run.output, HasSubstr("note: " + scene + ".unsaved holds changes to this scene that were not saved"))
        << how;
    EXPECT_THAT(run.output, HasSubstr("this run plays the scene as it is on disk")) << how;
    EXPECT_EQ(ReadBytes(scene), ClipScene(200)) << how;
    EXPECT_TRUE(Exists(scene + ".unsaved")) << how;
  }
}

// Escape over an open menu closes the menu and does not quit; with nothing
// open it quits (no changes, so without asking).
TEST(LiveWindowUnsaved, EscapeClosesAnOpenMenuFirst) {
  if (!HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb, xdotool)";
  ScratchFolder scratch;
  const std::string scene = scratch.File("clip.scene");
  WriteText(scene, ClipScene(200));
  const std::string shots = scratch.File("shots");
  // The presets menu as in PresetsMenuAppliesARecipe.
  const std::string actions =
      "  xdotool key --window $w Tab\n  sleep 0.5\n"
      "  xdotool mousemove --window $w 350 36 click 1\n  sleep 0.5\n"
      "  xdotool key --window $w Escape\n  sleep 0.5\n  xdotool key --window $w s\n  sleep 0.5\n"
      "  xdotool key --window $w Escape\n";
  const ProgramRun run =
      RunProgram("--shots " + Quote(shots) + " " + Quote(scene), scratch, LiveRunPrefix() + DriveScript(scratch, actions));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("screenshot ")) << "the first escape quit";
}

// The panel's place is kept in the config folder when the window closes,
// and the next run opens the panel where that file says (here moved to the
// left edge, off a room scene's window at the top right).
TEST(LiveWindowPanel, ItsPlaceIsKeptInTheConfigFolder) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string shots = scratch.File("shots");
  const std::string keys = " --script-keys 500:tab,900:space,1000:s,1100:w,1300:q ";
  const std::string scene = Quote(kDefaultScene) + " --archive " + Quote(kImagesFolder);
  ProgramRun run = RunProgram("--shots " + Quote(shots) + keys + scene, scratch, LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string settings = scratch.File("config/snow-preview/imgui.ini");
  const std::string kept = ReadBytes(settings);
  EXPECT_THAT(kept, HasSubstr("[Window][###snow panel]"));
  // At the right edge at first: the picture's left shows through.
  const vengine::RgbImage first = ReadRgb(shots + "/default-window-shot-0001.png");
  const vengine::RgbImage picture = ReadRgb(shots + "/default-shot-0001.png");
  EXPECT_EQ(ImageAt(first, 20, 60), ImageAt(picture, 20, 60));
  // Moved to the left edge (as a drag of its title bar leaves the file).
  WriteText(settings, "[Window][###snow panel]\nPos=0,0\nSize=340,440\nCollapsed=0\n");
  run = RunProgram("--shots " + Quote(shots) + keys + scene, scratch, LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const vengine::RgbImage moved = ReadRgb(shots + "/default-window-shot-0002.png");
  EXPECT_NE(ImageAt(moved, 20, 60), ImageAt(picture, 20, 60));
  EXPECT_THAT(ReadBytes(settings), HasSubstr("Pos=0,0"));
}

// The loop set with keys (i at a paused frame, three frames on, o) and
// exported with e: the GIF beside the screenshots holds the loop's frames,
// the first and the last included, and the window goes on to quit.
TEST(LiveWindowTimeline, KeysSetTheLoopAndExportItAsAGif) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchFolder scratch;
  const std::string shots = scratch.File("shots");
  const ProgramRun run =
      RunProgram("--shots " + Quote(shots) + " --script-keys 700:space,800:i,900:n,1000:n,1100:n,1200:o,1300:e,4000:q " +
                     Quote(kDefaultScene) + " --archive " + Quote(kImagesFolder),
                 scratch, LiveRunPrefix());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string gif = shots + "/default-export-0001.gif";
  std::smatch range;
  ASSERT_TRUE(std::regex_search(run.output, range, std::regex("exporting frames ([0-9]+) to ([0-9]+) to ")))
      << run.output;
  const int first = std::stoi(range[1]), last = std::stoi(range[2]);
  EXPECT_EQ(last - first, 3) << run.output;
  EXPECT_THAT(run.output, HasSubstr("exported " + std::to_string(last - first + 1) + " frames (640 x 480)"));
  int error = 0;
  GifFileType* file = DGifOpenFileName(gif.c_str(), &error);
  ASSERT_NE(file, nullptr) << gif;
  EXPECT_EQ(DGifSlurp(file), GIF_OK);
  EXPECT_EQ(file->ImageCount, last - first + 1);
  DGifCloseFile(file, &error);
}

}  // namespace
}  // namespace preview_test
