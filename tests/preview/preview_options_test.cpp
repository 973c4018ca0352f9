// The previewer's command line and its progress line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/preview/preview_options.h"
#include "tools/preview/output/progress_bar.h"

#include <cstdio>
#include <sstream>

namespace preview {
namespace {

using ::testing::HasSubstr;

TEST(PreviewOptions, HeadlessOptionsAndTheScene) {
  PreviewOptions options;
  std::string error;
  ASSERT_TRUE(ParsePreviewOptions({"--frames", "12", "--out", "o", "--seed", "4294967295", "--plugin", "p.vov",
                                   "--archive", "a", "--no-png", "--strict", "--from-frame", "1000000", "s.scene"},
                                  &options, &error))
      << error;
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.frames, 12);
  EXPECT_EQ(options.outFolder, "o");
  EXPECT_EQ(options.seed, 4294967295u);
  EXPECT_EQ(options.modulePath, "p.vov");
  EXPECT_EQ(options.archiveFolder, "a");
  EXPECT_FALSE(options.writePngFrames);
  EXPECT_TRUE(options.writeGif);
  EXPECT_TRUE(options.strict);
  EXPECT_EQ(options.scenePath, "s.scene");
  EXPECT_EQ(options.fromFrame, 1000000);
}

TEST(PreviewOptions, LiveIsTheDefault) {
  PreviewOptions options;
  std::string error;
  ASSERT_TRUE(ParsePreviewOptions({"--scale", "2", "--shots", "d", "--script-keys", "0:s,1500:space,1600:q"},
                                  &options, &error));
  EXPECT_FALSE(options.headless);
  EXPECT_EQ(options.scale, 2);
  EXPECT_EQ(options.screenshotFolder, "d");
  ASSERT_EQ(options.scriptedKeys.size(), 3u);
  EXPECT_EQ(options.scriptedKeys[1].atMs, 1500);
  EXPECT_EQ(options.scriptedKeys[1].key, "space");
  EXPECT_TRUE(options.scenePath.empty());
  EXPECT_EQ(options.fromFrame, 0);
  options = PreviewOptions{};
  ASSERT_TRUE(ParsePreviewOptions({"--scale", "0.5", "--script-keys", "0:tab,10:ctrl+s"}, &options, &error)) << error;
  EXPECT_EQ(options.scale, 0.5);
  EXPECT_EQ(options.scriptedKeys[1].key, "ctrl+s");
}

struct BadOptions {
  std::vector<std::string> args;
  const char* message;
};

class PreviewOptionFaults : public ::testing::TestWithParam<BadOptions> {};

TEST_P(PreviewOptionFaults, AreRefusedWithTheReason) {
  PreviewOptions options;
  std::string error;
  EXPECT_FALSE(ParsePreviewOptions(GetParam().args, &options, &error));
  EXPECT_THAT(error, HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewOptionFaults,
    ::testing::Values(BadOptions{{"--frames"}, "--frames needs a value"},
                      BadOptions{{"--frames", "0"}, "from 1 to 1000000"},
                      BadOptions{{"--frames", "1000001"}, "from 1 to 1000000"},
                      BadOptions{{"--frames", "12x"}, "found '12x'"},
                      BadOptions{{"--seed", "-1"}, "--seed: expected a number from 0"},
                      BadOptions{{"--seed", "4294967296"}, "--seed: expected a number from 0"},
                      BadOptions{{"--scale", "9"}, "--scale: expected 1 to 8"},
                      BadOptions{{"--scale", "1.5"}, "or a fraction such as 0.5, found '1.5'"},
                      BadOptions{{"--scale", "0.001"}, "found '0.001'"},
                      BadOptions{{"--scale", "-0.5"}, "found '-0.5'"},
                      BadOptions{{"--scale", "0.5x"}, "found '0.5x'"},
                      BadOptions{{"--out", ""}, "--out: expected a folder"},
                      BadOptions{{"--script-keys", "100"}, "expected TIME_MS:KEY, found '100'"},
                      BadOptions{{"--script-keys", "100:x"}, "unknown key 'x'"},
                      BadOptions{{"--script-keys", "-5:q"}, "found '-5:q'"},
                      BadOptions{{"--script-keys", "5:q,"}, "found ''"},
                      BadOptions{{"--out", "o", "--script-keys", "5:q"}, "is for the live window"},
                      // Options of one mode are refused in the other, all alike.
                      BadOptions{{"--out", "o", "--scale", "2"}, "--scale is for the live window"},
                      BadOptions{{"--frames", "3", "--shots", "s"}, "--shots is for the live window"},
                      BadOptions{{"--no-gif"}, "--no-gif is for headless runs; it needs --out"},
                      BadOptions{{"--overwrite"}, "--overwrite is for headless runs"},
                      BadOptions{{"--frames", "3", "--no-png"}, "no --out is given"},
                      BadOptions{{"--out", "o", "--no-png", "--no-gif"}, "would write nothing"},
                      BadOptions{{"--from-frame", "-1"}, "--from-frame: expected a frame number from 0"},
                      BadOptions{{"--from-frame", "1000001"}, "--from-frame: expected a frame number from 0"},
                      BadOptions{{"--from-frame"}, "--from-frame needs a value"},
                      BadOptions{{"--what"}, "unknown option --what"},
                      BadOptions{{"a", "b"}, "only one scene"}));

TEST(ProgressLine, FillsInProportionAndClampsOutOfRangeCounts) {
  EXPECT_EQ(ProgressLine(0, 10, 10, 0, ""), "[..........] 0/10 frames  0:00");
  EXPECT_EQ(ProgressLine(10, 10, 10, 3, ""), "[##########] 10/10 frames  0:03");
  EXPECT_EQ(ProgressLine(15, 10, 4, 0, ""), "[####] 10/10 frames  0:00");
  EXPECT_EQ(ProgressLine(-3, 10, 4, 0, ""), "[....] 0/10 frames  0:00");
}

TEST(ProgressLine, ShowsTheTimeTakenAndTheTimeLeftAtThePaceSoFar) {
  EXPECT_EQ(ProgressLine(5, 10, 10, 12, "next line 4"), "[#####.....] 5/10 frames  0:12, 0:12 left  next line 4");
  EXPECT_EQ(ProgressLine(25, 100, 4, 75, ""), "[#...] 25/100 frames  1:15, 3:45 left");
}

// A message written while the bar is drawn starts on a line of its own.
TEST(ProgressBar, MessagesMeanwhileGetLinesOfTheirOwn) {
  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  std::ostringstream errors;
  {
    ProgressBar bar(terminal, true, 10);
    BarSafeErrors safe(errors, bar);
    bar.Update(3, "next line 7");
    errors << "t.scene:7: warning: something\n";
    bar.Update(4, "");
  }
  EXPECT_EQ(errors.str(), "t.scene:7: warning: something\n");
  std::rewind(terminal);
  char text[512] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, terminal);
  std::fclose(terminal);
  const std::string drawn(text, got);
  const size_t first = drawn.find("3/10 frames");
  ASSERT_NE(first, std::string::npos) << drawn;
  // The bar's line is wiped before the message and drawn again after it.
  EXPECT_NE(drawn.find("\r\x1b[K", first), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("4/10 frames", first), std::string::npos) << drawn;
}

}  // namespace
}  // namespace preview
