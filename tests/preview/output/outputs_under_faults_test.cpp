// What snow-preview's outputs hold when a run is stopped, killed or cannot
// write: the program run as a user runs it, signals sent from the shell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "preview/preview_test_support.h"
#include "tools/files/hidden_temp_file.h"

namespace preview_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A scene that runs for hours on a tiny screen.
std::string LongScene(const ScratchFolder& scratch) {
  const std::string path = scratch.File("long.scene");
  WriteText(path, "screen 16 16\nwait 200000 frames\n");
  return path;
}

std::string ShortScene(const ScratchFolder& scratch) {
  const std::string path = scratch.File("short.scene");
  WriteText(path, "archive \"" + kImagesFolder + "\"\nbackground \"landscape.png\"\nwait 5 frames\n");
  return path;
}

// Every entry of the folder, hidden ones included, with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename()] = ReadBytes(entry.path());
  return files;
}

std::vector<std::string> HiddenFiles(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string()[0] == '.') hidden.push_back(entry.path().filename());
  return hidden;
}

// Every frame file there reads as a whole PNG; how many there are.
int WholeFramesIn(const std::string& folder) {
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.rfind("frame-", 0) != 0) continue;
    std::string error;
    EXPECT_TRUE(vengine::ReadPngFile(entry.path(), &error).has_value()) << name << ": " << error;
    ++frames;
  }
  return frames;
}

// "… holds this run's first 23 frames (…" : the 23.
int FramesSaidToBeOnDisk(const std::string& output) {
  std::smatch match;
  static const std::regex kSaid("holds this run's first ([0-9]+) frame");
  return std::regex_search(output, match, kSaid) ? std::stoi(match[1]) : -1;
}

// The program started in the background, the signal sent half a second
// after the run has begun writing into out (a new entry there, at most 30 s
// on): a fixed wait alone could land before the program had started on a
// loaded machine.
ProgramRun RunAndSignal(const std::string& arguments, const std::string& out, const ScratchFolder& scratch,
                        const char* signalName) {
  const std::string entries = "$(ls -A " + Quote(out) + " 2>/dev/null | wc -l)";
  return RunProgram(arguments + " & before=" + entries + "; i=0; while [ " + entries +
                        " -le $before ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done; sleep 0.5; kill -" +
                        signalName + " $!; wait $!; exit $?",
                    scratch);
}

struct StopCase {
  const char* name;  // as kill takes it
  int number;
};

class StopSignals : public ::testing::TestWithParam<StopCase> {};

// Each stop signal ends a run between frames with 128 + its number; the
// frames written stay, every one whole, no temporary file is left, and the
// message says what the folder holds.
TEST_P(StopSignals, EndTheRunCleanlyAndSayWhatTheFolderHolds) {
  const StopCase& c = GetParam();
  ScratchFolder scratch;
  const std::string out = scratch.File("out");
  const ProgramRun run = RunAndSignal(Quote(LongScene(scratch)) + " --out " + Quote(out) + " --video " +
                                          Quote(scratch.File("v.mp4")),
                                      out, scratch, c.name);
  EXPECT_EQ(run.exitCode, 128 + c.number) << run.output;
  EXPECT_THAT(run.output, HasSubstr("stopped by signal " + std::to_string(c.number) + " after "));
  EXPECT_THAT(run.output, HasSubstr(", and no run.gif; no " + scratch.File("v.mp4") + " was written"));
  EXPECT_THAT(HiddenFiles(out), ::testing::IsEmpty());
  EXPECT_THAT(HiddenFiles(scratch.Path()), ::testing::IsEmpty());
  const int frames = WholeFramesIn(out);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(FramesSaidToBeOnDisk(run.output), frames) << run.output;
  EXPECT_FALSE(fs::exists(out + "/run.gif"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals,
                         ::testing::Values(StopCase{"INT", SIGINT}, StopCase{"TERM", SIGTERM},
                                           StopCase{"HUP", SIGHUP}, StopCase{"PIPE", SIGPIPE}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// The reader of the report goes away (`| head -1`): the next write meets
// SIGPIPE, which ends the run as the other signals do, with no stray file.
TEST(OutputsUnderFaults, AReaderThatGoesAwayEndsTheRunLikeASignal) {
  ScratchFolder scratch;
  std::string scene = "archive \"" + kImagesFolder + "\"\nscreen 16 16\n";
  for (int i = 0; i < 20000; ++i) scene += "LoadFlakeImage \"flake8\" 0\nwait 1 frames\n";
  WriteText(scratch.File("t.scene"), scene);
  const std::string out = scratch.File("out");
  const std::string command = "{ " + Quote(kPreviewProgram) + " " + Quote(scratch.File("t.scene")) +
                              " --verbose --out " + Quote(out) + " 2>&1; echo $? >" + Quote(scratch.File("code")) +
                              "; } | head -1 >" + Quote(scratch.File("first"));
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadBytes(scratch.File("code")), std::to_string(128 + SIGPIPE) + "\n");
  EXPECT_THAT(ReadBytes(scratch.File("first")), HasSubstr("note: LoadFlakeImage returned FILTER_OK"));
  // The pipe may close before the first frame, and a run that stops with
  // nothing in the folder it made removes the folder: either way no
  // temporary file is left, and what frames there are are whole.
  EXPECT_THAT(HiddenFiles(scratch.Path()), ::testing::IsEmpty());
  if (fs::exists(out)) {
    EXPECT_THAT(HiddenFiles(out), ::testing::IsEmpty());
    WholeFramesIn(out);
  }
  EXPECT_FALSE(fs::exists(out + "/run.gif"));
}

// --overwrite stopped half way: the earlier run's frames, run.gif and
// video are all still there, byte for byte, and none of the new run's;
// GIF and video alike. Run to the end, the new run replaces them.
TEST(OutputsUnderFaults, AnInterruptedOverwriteKeepsTheEarlierRunWhole) {
  ScratchFolder scratch;
  const std::string out = scratch.File("out");
  const std::string video = scratch.File("v.mp4");
  const std::string outputs = " --out " + Quote(out) + " --video " + Quote(video);
  ASSERT_EQ(RunProgram(Quote(ShortScene(scratch)) + outputs, scratch).exitCode, 0);
  const auto earlier = Contents(out);
  const std::string earlierVideo = ReadBytes(video);
  ASSERT_EQ(earlier.size(), 6u);

  const ProgramRun stopped = RunAndSignal(Quote(LongScene(scratch)) + outputs + " --overwrite", out, scratch, "INT");
  EXPECT_EQ(stopped.exitCode, 128 + SIGINT) << stopped.output;
  EXPECT_THAT(stopped.output, HasSubstr(out + " holds the earlier run as it was (6 files); none of this run's "
                                              "frames were kept; " + video + " is the earlier video, as it was"));
  EXPECT_EQ(Contents(out), earlier);
  EXPECT_EQ(ReadBytes(video), earlierVideo);
  EXPECT_THAT(HiddenFiles(scratch.Path()), ::testing::IsEmpty());

  WriteText(scratch.File("three.scene"), "screen 16 16\nwait 3 frames\n");
  const ProgramRun replaced = RunProgram(Quote(scratch.File("three.scene")) + outputs + " --overwrite", scratch);
  ASSERT_EQ(replaced.exitCode, 0) << replaced.output;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : Contents(out)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"frame-0001.png", "frame-0002.png", "frame-0003.png", "run.gif"}));
  EXPECT_NE(Contents(out)["run.gif"], earlier.at("run.gif"));
  EXPECT_NE(ReadBytes(video), earlierVideo);
}

// SIGKILL cannot be caught: whatever it leaves under a final name is whole,
// and the next run into the folder removes the temporary files that the
// killed run left (its run.gif and video at least) and says so.
TEST(OutputsUnderFaults, AfterAKillNoBrokenFrameAndTheNextRunRemovesTheLeftovers) {
  ScratchFolder scratch;
  const std::string out = scratch.File("out");
  const std::string outputs = " --out " + Quote(out) + " --video " + Quote(scratch.File("v.mp4"));
  const ProgramRun killed = RunAndSignal(Quote(LongScene(scratch)) + outputs, out, scratch, "KILL");
  EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
  WholeFramesIn(out);
  const std::vector<std::string> left = HiddenFiles(out);
  ASSERT_FALSE(left.empty());
  for (const std::string& name : left) EXPECT_TRUE(tool_files::ParseTempFileName(name).has_value()) << name;

  WriteText(scratch.File("t.scene"), "screen 16 16\nwait 2 frames\n");
  const ProgramRun next = RunProgram(Quote(scratch.File("t.scene")) + outputs + " --overwrite", scratch);
  ASSERT_EQ(next.exitCode, 0) << next.output;
  EXPECT_THAT(next.output, HasSubstr("snow-preview: note: removed "));
  EXPECT_THAT(next.output, HasSubstr(" left in " + out + " by "));
  EXPECT_THAT(next.output, HasSubstr(" left in " + scratch.Path().string() + " by a writer that is gone (.v.mp4.snow-"));
  EXPECT_THAT(HiddenFiles(out), ::testing::IsEmpty());
  EXPECT_THAT(HiddenFiles(scratch.Path()), ::testing::IsEmpty());
  EXPECT_EQ(WholeFramesIn(out), 2);
}

// A frame that cannot be written (here: a file size limit, as a full disk
// would) names the file and the reason, and leaves no part of it.
TEST(OutputsUnderFaults, AFrameThatCannotBeWrittenSaysWhichAndWhy) {
  ScratchFolder scratch;
  const std::string out = scratch.File("out");
  const ProgramRun run =
      RunProgram(Quote(ShortScene(scratch)) + " --out " + Quote(out) + " --no-gif", scratch, "trap '' XFSZ; ulimit -f 16; ");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_THAT(run.output, HasSubstr("snow-preview: cannot write " + out + "/frame-000"));
  EXPECT_THAT(run.output, HasSubstr(".png: File too large; nothing was written, and " + out +
                                    ", made for this run, was removed again"));
  EXPECT_THAT(run.output, Not(HasSubstr("Write Error")));
  EXPECT_FALSE(fs::exists(out));
  EXPECT_THAT(HiddenFiles(scratch.Path()), ::testing::IsEmpty());
  // Into a folder that is there, the run says it holds nothing of the run.
  fs::create_directory(out);
  const ProgramRun again =
      RunProgram(Quote(ShortScene(scratch)) + " --out " + Quote(out) + " --no-gif", scratch, "trap '' XFSZ; ulimit -f 16; ");
  EXPECT_THAT(again.output, HasSubstr(".png: File too large; " + out + " holds no file of this run"));
  EXPECT_THAT(Contents(out), ::testing::IsEmpty());
}

// Checks that fail before the first frame leave no folder the run made.
TEST(OutputsUnderFaults, ARefusedVideoLeavesNoOutputFolderItMade) {
  ScratchFolder scratch;
  WriteText(scratch.File("odd.scene"), "screen 161 120\nwait 1 frames\n");
  WriteText(scratch.File("old.mp4"), "mine");
  const std::string out = scratch.File("made/out");
  struct Case {
    const char* why;
    std::string arguments;
    const char* said;
  };
  const Case cases[] = {
      {"odd screen", Quote(scratch.File("odd.scene")) + " --out " + Quote(out) + " --video " + Quote(out + "/v.mp4"),
       "a video needs an even width and height"},
      {"video there", Quote(ShortScene(scratch)) + " --out " + Quote(out) + " --video " + Quote(scratch.File("old.mp4")),
       "exists; add --overwrite"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(c.arguments, scratch);
    EXPECT_EQ(run.exitCode, 1) << c.why << ": " << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.said)) << c.why;
    EXPECT_FALSE(fs::exists(scratch.File("made"))) << c.why;
  }
  EXPECT_EQ(ReadBytes(scratch.File("old.mp4")), "mine");
}

// A folder that cannot be written into is refused with the reason.
TEST(OutputsUnderFaults, AnOutputFolderThatCannotBeWrittenSaysWhy) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  ScratchFolder scratch;
  const std::string out = scratch.File("out");
  fs::create_directory(out);
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
  const ProgramRun run = RunProgram(Quote(ShortScene(scratch)) + " --out " + Quote(out), scratch);
  fs::permissions(out, fs::perms::owner_all);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_THAT(run.output, HasSubstr("cannot write into the output folder " + out + ": Permission denied"));
}

}  // namespace
}  // namespace preview_test
