// snow-preview --commands as an author runs it: the commands to copy into
// the game, byte for byte, with the variables as they stand at each line
// (one set again halfway), the screen's size, and the frames and times
// that waits in frames and in milliseconds reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "preview/preview_test_support.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;

// Two tests hand scene files to the program through RunProgram and judge its exit code and output.
// Each writes kScene into a scratch folder of its own; the first compares the whole listing, the
// second wants five argument lines refused with a given code and message fragment. The expected
// listing quotes the line numbers of this scene, so a line added or removed here shifts the '#
// line N' notes after it.
const char kScene[] =
    "screen 800 600\n"
    "set $count = 120\n"
    "set &opacity = 200\n"
    "set @small = \"flake8\"\n"
    "background \"sky.png\"\n"
    "LoadFlakeImage @small 0\n"
    "SetLayerClip 0 0 0 $screenWidth $screenHeight\n"
    "AddFlakeGroup 0 0 $count &opacity 1\n"
    "ShowLayers 0 1\n"
    "StartSnow\n"
    "wait 48 frames\n"
    "set $count = 40          # the same variable, set again\n"
    "AddFlakeGroup 0 0 $count 256\n"
    "surface mirror $screenWidth $screenHeight\n"
    "fill 0 0 800 600 0 0 0 into mirror\n"
    "BindMirrorSurface mirror 0\n"
    "draw \"box.png\" 60 40 into mirror\n"
    "wait 500 ms\n"
    "SetWind 9 4\n"
    "set $stop = 8\n"
    "$stop\n"
    "12\n";

TEST(CommandListing, GivesEveryCommandResolvedWithItsFrameAndTime) {
  ScratchFolder scratch;
  const std::string scene = scratch.File("t.scene");
  WriteText(scene, kScene);
  // The redirection drops what the program writes to standard error, so the exact comparison below
  // sees standard output alone. The refusal test leaves it out.
  const ProgramRun run = RunProgram("--commands " + Quote(scene) + " 2>/dev/null", scratch);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output,
            "# The filter commands of " + scene + ",\n"
            "# in the order the engine's script sends them. Each line: the frame and its time (frame N\n"
            "# is N x 42 ms after the first command), then the command number and its arguments as\n"
            "# FilterFunc reads them, every variable resolved; <surface NAME> is the game's id for that\n"
            "# surface. Lines that start with '#' say what the engine itself does there.\n"
            "# screen 800 x 600\n"
            "# frame 0         0.000 s  the engine draws \"sky.png\" at 0, 0 of the screen, black around it  # line 5\n"
            "frame 0         0.000 s  FilterFunc 0 \"flake8\" 0  # LoadFlakeImage, line 6\n"
            "frame 0         0.000 s  FilterFunc 4 0 0 0 800 600  # SetLayerClip, line 7\n"
            "frame 0         0.000 s  FilterFunc 2 0 0 120 200 1  # AddFlakeGroup, line 8\n"
            "frame 0         0.000 s  FilterFunc 3 0 1  # ShowLayers, line 9\n"
            "frame 0         0.000 s  FilterFunc 6  # StartSnow, line 10\n"
            "# frame 0         0.000 s  wait 48 frames (2.016 s), to frame 48  # line 11\n"
            "frame 48        2.016 s  FilterFunc 2 0 0 40 256  # AddFlakeGroup, line 13\n"
            "# frame 48        2.016 s  the engine makes surface mirror, 800 x 600 with its origin at 0, 0  # line 14\n"
            "# frame 48        2.016 s  the engine fills 0, 0, 800 x 600 of surface mirror with red 0, green 0, "
            "blue 0  # line 15\n"
            "frame 48        2.016 s  FilterFunc 5 <surface mirror> 0  # BindMirrorSurface, line 16\n"
            "# frame 48        2.016 s  the engine draws \"box.png\" at 60, 40 of surface mirror  # line 17\n"
            "# frame 48        2.016 s  wait 500 ms (12 frames, 0.504 s), to frame 60  # line 18\n"
            "frame 60        2.520 s  FilterFunc 9 9 4  # SetWind, line 19\n"
            "frame 60        2.520 s  FilterFunc 8  # StopSnow, line 21\n"
            "frame 60        2.520 s  FilterFunc 12  # command 12 (the filter does nothing for it), line 22\n"
            "# frame 60        2.520 s  the scene ends\n");
}

// One refused run. The arguments may hold {scene} or {bad}, filled in with real paths by the loop,
// and output is a fragment to find, not the whole text.
struct ListingCase {
  const char* arguments;
  int exitCode;
  const char* output;
};

TEST(CommandListing, PlaysNothingAndTakesNothingButTheScene) {
  ScratchFolder scratch;
  WriteText(scratch.File("t.scene"), kScene);
  WriteText(scratch.File("bad.scene"), "wait 3 framez\n");
  const std::string scene = Quote(scratch.File("t.scene"));
  // A clash of options ends with 2, whether --commands comes before or after the other option; a
  // scene that cannot be parsed or found ends with 3. In bad.scene the word 'framez' starts at
  // column 8, which the message must name.
  const ListingCase cases[] = {
      {"--commands --frames 2 {scene}",
       2, "--frames cannot go with --commands, which prints the scene's filter commands and plays nothing"},
      {"--commands --gif a.gif {scene}", 2, "--gif cannot go with --commands"},
      {"{scene} --check --commands", 2, "--check cannot go with --commands"},
      {"--commands {bad}", 3, "bad.scene:1:8: error:"},
      {"--commands /nonexistent/x.scene", 3, "/nonexistent/x.scene: error: no such scene file"},
  };
  for (const ListingCase& c : cases) {
    std::string arguments = c.arguments;
    // The lengths 7 and 5 are those of the placeholders themselves, and one occurrence of each is
    // replaced, so a renamed placeholder needs its length changed too.
    if (const size_t at = arguments.find("{scene}"); at != std::string::npos) arguments.replace(at, 7, scene);
    if (const size_t at = arguments.find("{bad}"); at != std::string::npos)
      arguments.replace(at, 5, Quote(scratch.File("bad.scene")));
    const ProgramRun run = RunProgram(arguments, scratch);
    EXPECT_EQ(run.exitCode, c.exitCode) << arguments << "\n" << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.output)) << arguments;
  }
}

}  // namespace
}  // namespace preview_test
