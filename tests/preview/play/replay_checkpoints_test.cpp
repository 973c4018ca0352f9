// Replays from checkpoints: the frame's bytes, the readouts and the reports
// of a replay that starts from the latest checkpoint before its frame are
// those of a replay from line 1, for scenes with a mask, a mirror, pauses,
// a stop and a start, failed commands and warnings, across edits before and
// after a checkpoint and jumps back; the store keeps to its budget; a
// module without the filter's snapshot entries plays from line 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "preview/preview_test_support.h"
#include "tools/preview/play/replay_checkpoints.h"
#include "tools/preview/play/scene_replay.h"
#include "tools/preview/tuning/scene_tuning.h"

namespace preview_test {
namespace {

// Stops and starts the snow, pauses it, and has a command fail and a
// warning said (an opacity above 256) on the way.
const char kStopStartScene[] =
    "screen 160 120\n"
    "seed 3\n"
    "background \"landscape.png\"\n"
    "LoadFlakeImage \"flake8\" 0\n"
    "LoadFlakeImage \"flake16\" 1\n"
    "SetLayerClip 0 0 0 160 120\n"
    "AddFlakeGroup 0 0 40 200\n"
    "SetLayerRegion 1 \"hill\" 0 60\n"
    "AddFlakeGroup 1 1 10 300\n"
    "ShowLayers 0 1 1 1\n"
    "StartSnow\n"
    "wait 30 frames\n"
    "AddFlakeGroup 17 0 10 100\n"
    "StopSnow\n"
    "wait 15 frames\n"
    "AddFlakeGroup 0 0 30 220\n"
    "ShowLayers 0 1\n"
    "StartSnow\n"
    "wait 30 frames\n"
    "TogglePause\n"
    "wait 10 frames\n"
    "TogglePause 1\n"
    "wait 20 frames\n";

std::string DefaultText() { return ReadBytes(kDefaultScene); }

// The text with the first line that begins with from changed to to.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct Replayed {
  preview::ReplayFrame shown;
  std::string report;
  int64_t startedFrom = -1;
};

Replayed Replay(const std::string& text, int64_t frame, std::shared_ptr<preview::ReplayCheckpoints> checkpoints,
                bool filterSnapshots = true) {
  Replayed out;
  preview::ParseOutcome parsed = preview::ParseScene(text, "c.scene");
  if (!parsed.scene) {
    ADD_FAILURE() << preview::FormatSceneError(*parsed.error);
    return out;
  }
  preview::PlaySetup setup;
  setup.modulePath = kModulePath;
  setup.archiveFolder = kImagesFolder;
  setup.seed = parsed.scene->seed.value_or(preview::kDefaultSeed);
  setup.filterSnapshots = filterSnapshots;
  setup.checkpoints = std::move(checkpoints);
  std::ostringstream report;
  std::string error;
  auto replay = preview::SceneReplay::Start(*parsed.scene, setup, report, &error, frame);
  if (replay == nullptr) {
    ADD_FAILURE() << error;
    return out;
  }
  out.startedFrom = replay->StartedFrom();
  EXPECT_TRUE(replay->AdvanceTo(frame, &out.shown));
  out.report = report.str();
  return out;
}

// Everything a panel shows but the frame's cost, which is a time.
void ExpectSameFrame(const Replayed& got, const Replayed& fromLineOne) {
  const preview::ReplayFrame& a = got.shown;
  const preview::ReplayFrame& b = fromLineOne.shown;
  EXPECT_EQ(a.frame, b.frame);
  EXPECT_EQ(a.nextLine, b.nextLine);
  EXPECT_EQ(a.filterFrames, b.filterFrames);
  EXPECT_EQ(a.layerFlakes, b.layerFlakes);
  EXPECT_EQ(a.layerShown, b.layerShown);
  EXPECT_EQ(a.flakeStatesKnown, b.flakeStatesKnown);
  EXPECT_EQ(a.layerFalling, b.layerFalling);
  EXPECT_EQ(a.layerWaiting, b.layerWaiting);
  EXPECT_EQ(a.commandErrors, b.commandErrors);
  EXPECT_EQ(a.warnings, b.warnings);
  EXPECT_EQ(a.picture.width, b.picture.width);
  EXPECT_EQ(a.picture.height, b.picture.height);
  EXPECT_TRUE(a.picture.rgb == b.picture.rgb) << "the pictures differ";
  EXPECT_EQ(got.report, fromLineOne.report);
}

struct CheckpointCase {
  const char* name;
  std::string played;    // the text whose replay filled the checkpoints
  int64_t playedTo;
  std::string replayed;  // the text replayed then (an edit, or the same)
  int64_t frame;
  bool fromCheckpoint;   // whether a checkpoint serves it
};

TEST(ReplayCheckpoints, AReplayFromACheckpointIsAReplayFromLineOne) {
  const std::string text = DefaultText();
  const std::string windEdited = Edited(text, "SetWind 9 4", "SetWind 7 4");
  const std::string countEdited = Edited(text, "AddFlakeGroup 1 0 150 210", "AddFlakeGroup 1 0 140 210");
  const CheckpointCase cases[] = {
      {"in a wait after the mirror's text box", text, 240, text, 101, true},
      {"paused", text, 240, text, 170, true},
      {"after the scene's end", text, 400, text, 390, true},
      {"a jump back", text, 240, text, 130, true},
      {"going on past the frames played", text, 60, text, 200, true},
      {"stopped, started, paused, a failure and a warning", kStopStartScene, 105, kStopStartScene, 93, true},
      {"while stopped", kStopStartScene, 105, kStopStartScene, 38, true},
      {"an edit after the checkpoint", text, 240, windEdited, 200, true},
      {"an edit before every checkpoint", text, 240, countEdited, 200, false},
  };
  for (const CheckpointCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto checkpoints = std::make_shared<preview::ReplayCheckpoints>(preview::CheckpointPolicy{20, size_t{1} << 30});
    const Replayed played = Replay(c.played, c.playedTo, checkpoints);
    EXPECT_EQ(played.startedFrom, 0);
    EXPECT_GT(checkpoints->Count(), 0u);
    checkpoints->SceneEdited(preview::FirstChangedLine(c.played, c.replayed));
    const Replayed got = Replay(c.replayed, c.frame, checkpoints);
    const Replayed fromLineOne = Replay(c.replayed, c.frame, nullptr);
    EXPECT_EQ(fromLineOne.startedFrom, 0);
    if (c.fromCheckpoint) {
      EXPECT_GT(got.startedFrom, 0);
      EXPECT_LT(got.startedFrom, c.frame);
    } else {
      EXPECT_EQ(got.startedFrom, 0);
    }
    ExpectSameFrame(got, fromLineOne);
  }
}

TEST(ReplayCheckpoints, TheStopStartSceneSaysWhatItShould) {
  // The case above compares reports; this makes sure there is one to compare.
  const Replayed played = Replay(kStopStartScene, 95, nullptr);
  EXPECT_EQ(played.shown.commandErrors, 1) << played.report;
  EXPECT_GE(played.shown.warnings, 1) << played.report;
  EXPECT_THAT(played.report, ::testing::HasSubstr("c.scene:13: error: AddFlakeGroup"));
  EXPECT_THAT(played.report, ::testing::HasSubstr("warning"));
}

TEST(ReplayCheckpoints, AnEditDropsTheCheckpointsByWhichItsLineHadRun) {
  const std::string text = DefaultText();
  const std::string windEdited = Edited(text, "SetWind 9 4", "SetWind 7 4");
  auto checkpoints = std::make_shared<preview::ReplayCheckpoints>(preview::CheckpointPolicy{20, size_t{1} << 30});
  Replay(text, 240, checkpoints);
  // The gust's SetWind runs after frame 96: the checkpoints up to 80 stay.
  checkpoints->SceneEdited(preview::FirstChangedLine(text, windEdited));
  EXPECT_EQ(checkpoints->Frames(), (std::vector<int64_t>{20, 40, 60, 80}));
  checkpoints->SceneEdited(preview::FirstChangedLine(text, text));
  EXPECT_EQ(checkpoints->Count(), 4u);
  checkpoints->SceneEdited(1);
  EXPECT_EQ(checkpoints->Count(), 0u);
}

TEST(ReplayCheckpoints, KeepsToTheBudgetThinningTheOldestFirst) {
  const std::string text = DefaultText();
  // The size of one checkpoint late in the scene (with the mirror's pixels).
  auto one = std::make_shared<preview::ReplayCheckpoints>(preview::CheckpointPolicy{200, size_t{1} << 30});
  Replay(text, 200, one);
  ASSERT_EQ(one->Count(), 1u);
  const size_t size = one->Bytes();
  const size_t budget = size * 7 / 2;
  auto checkpoints = std::make_shared<preview::ReplayCheckpoints>(preview::CheckpointPolicy{10, budget});
  Replay(text, 200, checkpoints);
  EXPECT_LE(checkpoints->Bytes(), budget);
  const std::vector<int64_t> frames = checkpoints->Frames();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_LE(frames.size(), 6u);
  // The newest stays, and the older ones are further apart than the newer.
  EXPECT_EQ(frames.back(), 200);
  EXPECT_GT(frames[1] - frames[0], frames.back() - frames[frames.size() - 2]);
  // A budget below one checkpoint keeps none, and replays still play.
  auto none = std::make_shared<preview::ReplayCheckpoints>(preview::CheckpointPolicy{10, size / 2});
  const Replayed played = Replay(text, 60, none);
  EXPECT_EQ(none->Count(), 0u);
  EXPECT_EQ(played.shown.frame, 60);
}

TEST(ReplayCheckpoints, AModuleWithoutTheSnapshotEntriesPlaysFromLineOne) {
  const std::string text = DefaultText();
  auto checkpoints = std::make_shared<preview::ReplayCheckpoints>(preview::CheckpointPolicy{20, size_t{1} << 30});
  Replay(text, 240, checkpoints, false);
  EXPECT_EQ(checkpoints->Count(), 0u);
  // Nor does it take a checkpoint that another player kept.
  Replay(text, 240, checkpoints, true);
  ASSERT_GT(checkpoints->Count(), 0u);
  const Replayed got = Replay(text, 170, checkpoints, false);
  EXPECT_EQ(got.startedFrom, 0);
  ExpectSameFrame(got, Replay(text, 170, nullptr));
}

}  // namespace
}  // namespace preview_test
