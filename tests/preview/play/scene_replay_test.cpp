// Replays: frame N of a replay is frame N of a headless run, byte for byte,
// and so are the frames of a headless run that starts later.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "preview/preview_test_support.h"
#include "tools/preview/output/frame_writer.h"
#include "tools/preview/output/headless_run.h"
#include "tools/preview/play/scene_replay.h"
#include "tools/preview/tuning/scene_tuning.h"

namespace preview_test {
namespace {

preview::Scene DefaultScene() {
  preview::ParseOutcome parsed = preview::LoadSceneFile(kDefaultScene);
  EXPECT_TRUE(parsed.scene.has_value());
  return parsed.scene ? std::move(*parsed.scene) : preview::Scene{};
}

preview::PlaySetup PlaySetupFor(const preview::Scene& scene) {
  preview::PlaySetup setup;
  setup.modulePath = kModulePath;
  setup.archiveFolder = kImagesFolder;
  setup.seed = scene.seed.value_or(preview::kDefaultSeed);
  return setup;
}

// A headless run of the default scene into folder: frames first skipped,
// then frames written.
void RunDefaultHeadless(const std::string& folder, int64_t skip, int64_t frames) {
  preview::Scene scene = DefaultScene();
  preview::PlaySetup setup;
  setup.modulePath = kModulePath;
  setup.archiveFolder = kImagesFolder;
  setup.seed = scene.seed.value_or(preview::kDefaultSeed);
  setup.driveClock = true;
  preview::DrawnImages images;
  ASSERT_FALSE(preview::LoadDrawnImages(scene, kImagesFolder, &images).has_value());
  std::ostringstream report;
  preview::ScenePlayer player(std::move(scene), std::move(images), setup, report);
  std::string error;
  ASSERT_TRUE(player.Start(&error)) << error;
  preview::HeadlessOptions options;
  options.skipFrames = skip;
  options.frames = frames;
  options.outFolder = folder;
  options.writeGif = false;
  const preview::HeadlessResult result = preview::RunHeadless(player, options, report);
  ASSERT_TRUE(result.ok) << result.error;
}

bool SamePicture(const vengine::RgbImage& a, const vengine::RgbImage& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

// Frames before and after the mirror's text box (48), in the gust, paused
// (frame 160 on) and after the resume.
constexpr int64_t kLength = 240;
const int64_t kFramesToCompare[] = {1, 2, 48, 49, 50, 97, 150, 170, 200, 240};

TEST(SceneReplay, FrameNIsTheHeadlessRunsFrameN) {
  ScratchFolder scratch;
  RunDefaultHeadless(scratch.File("run"), 0, kLength);
  const preview::Scene scene = DefaultScene();
  std::ostringstream report;
  std::string error;
  // One replay going forward from frame to frame ...
  std::unique_ptr<preview::SceneReplay> replay = preview::SceneReplay::Start(scene, PlaySetupFor(scene), report, &error);
  ASSERT_NE(replay, nullptr) << error;
  for (int64_t frame : kFramesToCompare) {
    SCOPED_TRACE(frame);
    preview::ReplayFrame shown;
    ASSERT_TRUE(replay->AdvanceTo(frame, &shown));
    EXPECT_EQ(shown.frame, frame);
    EXPECT_TRUE(SamePicture(shown.picture,
                            ReadRgb(scratch.File("run/" + preview::FrameFileName(frame - 1, kLength)))));
    // The presents that frames in the middle of a wait kept from the
    // display were all followed by a whole one, also while paused (frame
    // 170 on): the display is what it would have been.
    EXPECT_TRUE(replay->Player().Engine().DisplayCurrent());
    // Asking again for the frame on display gives it again.
    preview::ReplayFrame again;
    ASSERT_TRUE(replay->AdvanceTo(frame, &again));
    EXPECT_TRUE(SamePicture(again.picture, shown.picture));
  }
  // ... and only forward.
  EXPECT_FALSE(replay->AdvanceTo(10, nullptr));
  EXPECT_EQ(replay->Frame(), kLength);
  replay.reset();

  // A replay of its own straight to a frame, as after each change.
  const auto shown = preview::ReplayToFrame(scene, PlaySetupFor(scene), 97, report, &error);
  ASSERT_TRUE(shown.has_value()) << error;
  EXPECT_TRUE(SamePicture(shown->picture, ReadRgb(scratch.File("run/" + preview::FrameFileName(96, kLength)))));
  // What the readouts show: the four layers' flakes, all shown.
  EXPECT_EQ(shown->layerFlakes[0], 160);
  EXPECT_EQ(shown->layerFlakes[1], 150);
  EXPECT_EQ(shown->layerFlakes[3], 12);
  EXPECT_TRUE(shown->layerShown[3]);
  EXPECT_FALSE(shown->layerShown[4]);
  // The flakes inside each clip: all of those of a clip over the whole
  // screen, about a third of layer 1's 150 in its 224 of 640 columns, and
  // none to tell of for a layer without flakes.
  EXPECT_EQ(shown->layerInsideClip[0], 160);
  EXPECT_GT(shown->layerInsideClip[1], 150 * 224 / 640 - 10);
  EXPECT_LT(shown->layerInsideClip[1], 150 * 224 / 640 + 15);
  EXPECT_EQ(shown->layerInsideClip[4], -1);
  EXPECT_EQ(shown->filterFrames, 97u);
  EXPECT_GT(shown->nextLine, 0);
  EXPECT_EQ(shown->commandErrors, 0) << report.str();
}

// The readout of falling and waiting flakes comes from the filter itself:
// on a 64 pixel wide screen a flake that starts from the top waits 0 to 63
// frames, so the waiting ones only grow fewer and are gone by frame 64,
// while a layer placed at once never waits.
TEST(SceneReplay, ReadsFallingAndWaitingFlakesFromTheFilter) {
  const preview::ParseOutcome parsed = preview::ParseScene(
      "screen 64 48\n"
      "LoadFlakeImage \"flake8\" 0\n"
      "SetLayerClip 0 0 0 64 48\n"
      "AddFlakeGroup 0 0 25 200\n"
      "SetLayerClip 1 0 0 64 48\n"
      "AddFlakeGroup 1 0 40 200 1\n"
      "ShowLayers 0 1 1 1\n"
      "StartSnow\n"
      "wait 80 frames\n",
      "counts.scene");
  ASSERT_TRUE(parsed.scene.has_value());
  std::ostringstream report;
  std::string error;
  std::unique_ptr<preview::SceneReplay> replay =
      preview::SceneReplay::Start(*parsed.scene, PlaySetupFor(*parsed.scene), report, &error);
  ASSERT_NE(replay, nullptr) << error;
  uint32_t waitingBefore = 40;
  for (int64_t frame : {1, 5, 20, 40, 64, 80}) {
    SCOPED_TRACE(frame);
    preview::ReplayFrame shown;
    ASSERT_TRUE(replay->AdvanceTo(frame, &shown));
    ASSERT_TRUE(shown.flakeStatesKnown);
    EXPECT_EQ(shown.layerFalling[0], 25u);
    EXPECT_EQ(shown.layerWaiting[0], 0u);
    EXPECT_EQ(shown.layerFalling[1] + shown.layerWaiting[1], 40u);
    EXPECT_LE(shown.layerWaiting[1], waitingBefore);
    if (frame == 1) {
      EXPECT_GT(shown.layerWaiting[1], 20u);
    }
    if (frame >= 64) {
      EXPECT_EQ(shown.layerWaiting[1], 0u);
    }
    for (int layer = 2; layer < kLayerCount; ++layer) {
      EXPECT_EQ(shown.layerFalling[layer] + shown.layerWaiting[layer], 0u);
    }
    waitingBefore = shown.layerWaiting[1];
  }
}

// A scene that hides a layer of flakes while the snow runs, which leaves
// its last images on the screen until flakes pass over them, and shows it
// again.
const char kHidingScene[] =
    "screen 160 120\n"
    "seed 3\n"
    "background \"landscape.png\"\n"
    "LoadFlakeImage \"flake8\" 0\n"
    "LoadFlakeImage \"flake16\" 1\n"
    "SetLayerClip 0 0 0 160 120\n"
    "AddFlakeGroup 0 0 40 200\n"
    "SetLayerClip 1 0 0 160 120\n"
    "AddFlakeGroup 1 1 15 256\n"
    "ShowLayers 0 1 1 1\n"
    "StartSnow\n"
    "wait 10 frames\n"
    "ShowLayers 1 0\n"
    "wait 30 frames\n"
    "SetWind 7 3\n"
    "ShowLayers 1 1\n"
    "wait 20 frames\n";

// The frames of a replay whose frames before each one asked for all draw,
// then those of one where the frames of a wait but its last only move the
// flakes: the same pictures, around the scene's steps (the recipes' waits
// are whole seconds of 24 frames), in the middle of waits, and after the
// scene's last step, where every frame but the one asked for only moves.
void ExpectMovingFramesChangeNoPicture(const preview::Scene& scene) {
  const int64_t length = preview::SceneLengthInFrames(scene, kFrameIntervalMs);
  ASSERT_GT(length, 30);
  std::vector<int64_t> frames;
  for (int64_t f = 1; f <= length; ++f)
    if (f <= 2 || f % 24 <= 1 || f % 24 == 23 || f % 17 == 0 || f == length) frames.push_back(f);
  for (const int64_t after : {1, 2, 60, 400}) frames.push_back(length + after);
  std::vector<vengine::RgbImage> drawn;
  int64_t movingOnly[2] = {0, 0};
  for (const bool drawEveryFrame : {true, false}) {
    preview::PlaySetup setup = PlaySetupFor(scene);
    setup.drawEveryFrame = drawEveryFrame;
    std::ostringstream report;
    std::string error;
    auto replay = preview::SceneReplay::Start(scene, setup, report, &error);
    ASSERT_NE(replay, nullptr) << error;
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(frames[i]);
      preview::ReplayFrame shown;
      ASSERT_TRUE(replay->AdvanceTo(frames[i], &shown));
      if (drawEveryFrame)
        drawn.push_back(std::move(shown.picture));
      else
        EXPECT_TRUE(SamePicture(shown.picture, drawn[i]));
    }
    movingOnly[drawEveryFrame ? 0 : 1] = replay->FramesMovingOnly();
    EXPECT_EQ(replay->Player().CommandErrors(), 0) << report.str();
  }
  EXPECT_EQ(movingOnly[0], 0);
  // The 400 frames after the end but the four asked for only moved.
  EXPECT_GT(movingOnly[1], length / 2 + 400 - 4);
}

TEST(SceneReplay, FramesThatOnlyMoveTheFlakesChangeNoPicture) {
  std::vector<std::string> recipes;
  for (const auto& entry : std::filesystem::directory_iterator(SNOW_PREVIEW_RECIPES))
    if (entry.path().extension() == ".scene") recipes.push_back(entry.path().string());
  ASSERT_GE(recipes.size(), 7u);
  std::sort(recipes.begin(), recipes.end());
  for (const std::string& path : recipes) {
    SCOPED_TRACE(path);
    preview::ParseOutcome parsed = preview::LoadSceneFile(path);
    ASSERT_TRUE(parsed.scene.has_value());
    ExpectMovingFramesChangeNoPicture(*parsed.scene);
  }
  SCOPED_TRACE("a layer hidden and shown again");
  const preview::ParseOutcome hiding = preview::ParseScene(kHidingScene, "hiding.scene");
  ASSERT_TRUE(hiding.scene.has_value());
  ExpectMovingFramesChangeNoPicture(*hiding.scene);
}

// Stopped, started again and drawn into in the middle of waits: each moves
// when the next frame is due.
const char kStopStartScene[] =
    "screen 160 120\n"
    "seed 9\n"
    "background \"landscape.png\"\n"
    "LoadFlakeImage \"flake8\" 0\n"
    "SetLayerClip 0 0 0 160 120\n"
    "AddFlakeGroup 0 0 60 220\n"
    "ShowLayers 0 1\n"
    "StartSnow\n"
    "wait 5 frames\n"
    "StopSnow\n"
    "wait 3 frames\n"
    "StartSnow\n"
    "wait 100 ms\n"
    "draw \"landscape.png\" 8 8\n"
    "wait 7 frames\n"
    "TogglePause\n"
    "wait 2 frames\n"
    "TogglePause 1\n"
    "wait 10 frames\n";

// Time moved at once to just before the filter's next frame gives the
// frames of time moved a millisecond at a time, at the same times of the
// clock: the timer calls it leaves out would only have read the clock.
TEST(SceneReplay, MovingTheClockToTheNextFrameGivesTheFramesOfMillisecondSteps) {
  std::vector<preview::Scene> scenes;
  for (const auto& entry : std::filesystem::directory_iterator(SNOW_PREVIEW_RECIPES))
    if (entry.path().extension() == ".scene") scenes.push_back(*preview::LoadSceneFile(entry.path().string()).scene);
  scenes.push_back(DefaultScene());
  scenes.push_back(*preview::ParseScene(kStopStartScene, "stop_start.scene").scene);
  for (const preview::Scene& scene : scenes) {
    SCOPED_TRACE(scene.fileName);
    const int64_t frames = preview::SceneLengthInFrames(scene, kFrameIntervalMs) + 30;
    std::vector<vengine::RgbImage> pictures;
    std::vector<uint32_t> times;
    for (const bool millisecondSteps : {true, false}) {
      preview::PlaySetup setup = PlaySetupFor(scene);
      setup.clockInMillisecondSteps = millisecondSteps;
      std::ostringstream report;
      std::string error;
      auto replay = preview::SceneReplay::Start(scene, setup, report, &error);
      ASSERT_NE(replay, nullptr) << error;
      EXPECT_EQ(replay->Player().MsToNextTimerFrame().has_value(), !millisecondSteps);
      for (int64_t f = 1; f <= frames; ++f) {
        preview::ReplayFrame shown;
        ASSERT_TRUE(replay->NextFrame(&shown)) << f;
        if (millisecondSteps) {
          pictures.push_back(std::move(shown.picture));
          times.push_back(replay->Player().ClockNowMs());
          continue;
        }
        ASSERT_EQ(replay->Player().ClockNowMs(), times[f - 1]) << "frame " << f;
        ASSERT_TRUE(SamePicture(shown.picture, pictures[f - 1])) << "frame " << f;
      }
    }
    // Time did pass between the frames.
    EXPECT_GT(times.back(), times.front());
  }
}

TEST(SceneReplay, GivesUpAtTheDeadlineAndGoesOnWhereItStopped) {
  ScratchFolder scratch;
  RunDefaultHeadless(scratch.File("run"), 0, 60);
  const preview::Scene scene = DefaultScene();
  std::ostringstream report;
  std::string error;
  auto replay = preview::SceneReplay::Start(scene, PlaySetupFor(scene), report, &error);
  ASSERT_NE(replay, nullptr) << error;
  preview::ReplayFrame shown;
  EXPECT_EQ(replay->AdvanceWithin(60, preview::SceneReplay::Clock::now(), &shown),
            preview::ReplayProgress::OutOfTime);
  EXPECT_LT(replay->Frame(), 60);
  EXPECT_EQ(replay->AdvanceWithin(60, preview::SceneReplay::Clock::time_point::max(), &shown),
            preview::ReplayProgress::Reached);
  EXPECT_TRUE(SamePicture(shown.picture, ReadRgb(scratch.File("run/" + preview::FrameFileName(59, 60)))));
  EXPECT_EQ(replay->AdvanceWithin(59, preview::SceneReplay::Clock::time_point::max(), &shown),
            preview::ReplayProgress::Refused);
}

// An edit on a line the replay has not reached goes on from where it is;
// the frames after are those of a replay of the edited scene from line 1.
TEST(SceneReplay, GoesOnWithAnEditAheadOfIt) {
  std::string error;
  const std::string text = ReadBytes(kDefaultScene);
  auto tuning = preview::SceneTuning::FromText(text, kDefaultScene, nullptr);
  ASSERT_TRUE(tuning.has_value());
  std::ostringstream report;
  auto replay = preview::SceneReplay::Start(tuning->CurrentScene(), PlaySetupFor(tuning->CurrentScene()), report,
                                            &error);
  ASSERT_NE(replay, nullptr) << error;
  ASSERT_TRUE(replay->AdvanceTo(90, nullptr));
  auto valueOn = [&](preview::TunableKind kind, const std::string& line) {
    const int number = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(text.find(line)), '\n'));
    for (size_t i = 0; i < tuning->Values().size(); ++i)
      if (tuning->Values()[i].kind == kind && tuning->Values()[i].line == number) return i;
    return SIZE_MAX;
  };
  // The count of layer 1's group ran at the start: too late for it.
  std::string why;
  const std::string before = tuning->Text();
  ASSERT_TRUE(tuning->Set(valueOn(preview::TunableKind::GroupCount, "AddFlakeGroup 1 0 150 210"), 20, &why)) << why;
  EXPECT_FALSE(replay->ContinueWith(tuning->CurrentScene(), preview::FirstChangedLine(before, tuning->Text()), &why));
  EXPECT_THAT(why, ::testing::HasSubstr("run already"));
  ASSERT_TRUE(tuning->Undo());
  // The gust's SetWind runs after frame 96 (two waits of 48): ahead.
  ASSERT_TRUE(tuning->Set(valueOn(preview::TunableKind::WindSpread, "SetWind 9 4"), 20, &why)) << why;
  ASSERT_TRUE(replay->ContinueWith(tuning->CurrentScene(), preview::FirstChangedLine(before, tuning->Text()), &why))
      << why;
  preview::ReplayFrame onward;
  ASSERT_TRUE(replay->AdvanceTo(150, &onward));
  // One filter per process: this replay goes before the next one starts.
  std::string refused;
  EXPECT_EQ(preview::SceneReplay::Start(tuning->CurrentScene(), PlaySetupFor(tuning->CurrentScene()), report,
                                        &refused),
            nullptr);
  EXPECT_THAT(refused, ::testing::HasSubstr("one filter at a time"));
  replay.reset();
  const auto fresh = preview::ReplayToFrame(tuning->CurrentScene(), PlaySetupFor(tuning->CurrentScene()), 150,
                                            report, &error);
  ASSERT_TRUE(fresh.has_value()) << error;
  EXPECT_TRUE(SamePicture(onward.picture, fresh->picture));
  // And the edit shows: the unedited scene's frame 150 is another picture.
  ASSERT_TRUE(tuning->Undo());
  const auto unedited = preview::ReplayToFrame(tuning->CurrentScene(), PlaySetupFor(tuning->CurrentScene()), 150,
                                               report, &error);
  ASSERT_TRUE(unedited.has_value()) << error;
  EXPECT_FALSE(SamePicture(onward.picture, unedited->picture));
}

// The pictures a replay read serve the next one of the same folder, and
// only while they hold every picture the scene draws: handed a background
// blacked out, a replay shows it; handed it as read from another folder,
// or without it, the replay reads the file again.
TEST(SceneReplay, TakesThePicturesOfTheLastReplayOnlyWhenTheyServe) {
  const preview::Scene scene = DefaultScene();
  preview::PlaySetup setup = PlaySetupFor(scene);
  std::ostringstream report;
  std::string error;
  auto first = preview::SceneReplay::Start(scene, setup, report, &error);
  ASSERT_NE(first, nullptr) << error;
  ASSERT_NE(first->Images(), nullptr);
  EXPECT_EQ(first->Images()->folder, kImagesFolder);
  preview::ReplayFrame real;
  ASSERT_TRUE(first->AdvanceTo(5, &real));
  first.reset();

  auto blacked = std::make_shared<preview::DrawnImages>();
  ASSERT_FALSE(preview::LoadDrawnImages(scene, kImagesFolder, blacked.get()).has_value());
  ASSERT_FALSE(blacked->byFile.empty());
  for (auto& [file, picture] : blacked->byFile) std::fill(picture.rgb.begin(), picture.rgb.end(), 0);
  const auto fifthFrame = [&](std::shared_ptr<const preview::DrawnImages> images) {
    preview::PlaySetup with = setup;
    with.images = std::move(images);
    auto replay = preview::SceneReplay::Start(scene, with, report, &error);
    preview::ReplayFrame shown;
    EXPECT_NE(replay, nullptr) << error;
    if (replay != nullptr) {
      EXPECT_TRUE(replay->AdvanceTo(5, &shown));
    }
    return shown.picture;
  };
  EXPECT_FALSE(SamePicture(fifthFrame(blacked), real.picture));
  auto elsewhere = std::make_shared<preview::DrawnImages>(*blacked);
  elsewhere->folder = "/another/folder";
  EXPECT_TRUE(SamePicture(fifthFrame(elsewhere), real.picture));
  auto lacking = std::make_shared<preview::DrawnImages>(*blacked);
  lacking->byFile.erase(lacking->byFile.begin());
  EXPECT_TRUE(SamePicture(fifthFrame(lacking), real.picture));
}

TEST(FirstChangedLine, CountsFromOneAndSeesLinesAddedOrRemoved) {
  EXPECT_EQ(preview::FirstChangedLine("a\nb\n", "a\nb\n"), 0);
  EXPECT_EQ(preview::FirstChangedLine("a\nb\n", "a\nc\n"), 2);
  EXPECT_EQ(preview::FirstChangedLine("a\nb\n", "a\nb\nc\n"), 3);
  EXPECT_EQ(preview::FirstChangedLine("x\n", "y\n"), 1);
}

TEST(SceneReplay, AHeadlessRunFromAFrameWritesTheFramesThatFollowIt) {
  ScratchFolder scratch;
  RunDefaultHeadless(scratch.File("all"), 0, 130);
  RunDefaultHeadless(scratch.File("late"), 120, 10);
  for (int64_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(ReadBytes(scratch.File("late/" + preview::FrameFileName(i, 10))) ==
                ReadBytes(scratch.File("all/" + preview::FrameFileName(120 + i, 130))));
  }
}

// Where the scene is, from the frame's next line and the scene's length:
// the next line while one is due, then the frames of the last wait left
// (one in the singular), then done, also past the end.
TEST(SceneProgressText, SaysTheNextLineThenTheLastWaitThenDone) {
  struct Case {
    int nextLine;
    int64_t frame;
    std::string expected;
  };
  const Case cases[] = {
      {50, 40, "next line 50"},
      {50, 400, "next line 50"},
      {0, 200, "last wait, 40 frames to go"},
      {0, 239, "last wait, 1 frame to go"},
      {0, 240, "scene done"},
      {0, 300, "scene done"},
  };
  for (const Case& c : cases) {
    preview::ReplayFrame shown;
    shown.nextLine = c.nextLine;
    shown.frame = c.frame;
    EXPECT_EQ(preview::SceneProgressText(shown, 240), c.expected) << c.nextLine << " at " << c.frame;
  }
}

TEST(SceneReplay, SaysWhyItCannotStart) {
  const preview::Scene scene = DefaultScene();
  std::ostringstream report;
  std::string error;
  preview::PlaySetup setup = PlaySetupFor(scene);
  setup.archiveFolder = "/nonexistent-folder";
  EXPECT_EQ(preview::SceneReplay::Start(scene, setup, report, &error), nullptr);
  EXPECT_THAT(error, ::testing::HasSubstr("landscape.png"));
  setup = PlaySetupFor(scene);
  setup.modulePath = "/nonexistent-folder/revi.vov";
  EXPECT_EQ(preview::SceneReplay::Start(scene, setup, report, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(preview::ReplayToFrame(scene, PlaySetupFor(scene), 0, report, &error).has_value());
}

}  // namespace
}  // namespace preview_test
