#include "tools/preview/play/scene_replay.h"

#include <optional>
#include <utility>

#include "tools/preview/play/replay_checkpoints.h"

namespace preview {

SceneReplay::SceneReplay(const PlaySetup& setup, std::ostream& report) : setup_(setup), report_(report) {}

SceneReplay::~SceneReplay() {
  // The frames refer to the player, the player to the report.
  frames_.reset();
  player_.reset();
}

bool SceneReplay::MakePlayer(Scene scene, std::string* error) {
  frames_.reset();
  player_.reset();
  PlaySetup playerSetup = setup_;
  playerSetup.driveClock = true;
  // A replay runs commands that have run before, at every jump and edit:
  // the engine's notes would say the same again each time.
  playerSetup.echoEngineMessages = false;
  player_ = std::make_unique<ScenePlayer>(std::move(scene), *setup_.images, playerSetup, report_);
  if (!player_->Start(error)) return false;
  // Only on a driven clock does a replay give the frames of a headless run
  // at once; paced to real time it would take as long as the scene.
  if (!player_->ClockDriven()) {
    *error = setup_.modulePath + " does not let the previewer drive its clock, so it cannot be replayed";
    return false;
  }
  frames_ = std::make_unique<FrameStepper>(*player_, report_);
  kept_.reset();
  return true;
}

bool SceneReplay::Begin(Scene scene, std::string* error, int64_t towardsFrame) {
  const bool mayResume =
      setup_.checkpoints != nullptr && setup_.checkpoints->LatestBefore(towardsFrame) != nullptr;
  // The scene once more, to play from line 1 should the filter refuse the
  // checkpoint after the engine took it.
  std::optional<Scene> again;
  if (mayResume) again = scene;
  if (!MakePlayer(std::move(scene), error)) return false;
  if (mayResume) {
    switch (ResumeFromCheckpoint(towardsFrame)) {
      case Resumed::Yes:
        return true;
      case Resumed::NotTried:
        break;
      case Resumed::Refused:
        if (!MakePlayer(std::move(*again), error)) return false;
        break;
    }
  }
  frames_->Begin();
  return true;
}

SceneReplay::Resumed SceneReplay::ResumeFromCheckpoint(int64_t towardsFrame) {
  if (!player_->CanKeepState()) return Resumed::NotTried;
  const ReplayCheckpoint* checkpoint = setup_.checkpoints->LatestBefore(towardsFrame);
  // It serves this scene when the steps it ran are this scene's too: the
  // store dropped those an edit reached, and the step it ran last stands
  // on the same line here.
  const Scene& scene = player_->GetScene();
  const size_t steps = checkpoint->player.nextStep;
  if (steps > scene.steps.size() || (steps > 0 && scene.steps[steps - 1].line != checkpoint->lastLineRun))
    return Resumed::NotTried;
  if (!player_->RestoreState(checkpoint->player)) return Resumed::Refused;
  frames_->GoOnFrom(checkpoint->stepper);
  startedFrom_ = checkpoint->Frame();
  return Resumed::Yes;
}

void SceneReplay::KeepCheckpointIfDue() {
  ReplayCheckpoints* checkpoints = setup_.checkpoints.get();
  if (checkpoints == nullptr || !checkpoints->DueAt(Frame()) || !player_->CanKeepState()) return;
  ReplayCheckpoint checkpoint;
  if (!player_->SaveState(&checkpoint.player)) return;
  checkpoint.stepper = frames_->Where();
  checkpoint.lastLineRun = player_->LastLineRun();
  checkpoints->Keep(std::move(checkpoint), setup_.modulePath);
}

namespace {

// Whether pictures read for an earlier replay serve this scene: read from
// the same archive folder, with every picture the scene draws.
bool ServeTheScene(const std::shared_ptr<const DrawnImages>& images, const Scene& scene,
                   const std::string& archiveFolder) {
  if (images == nullptr || images->folder != archiveFolder) return false;
  for (const SceneImageUse& use : ImagesDrawnBy(scene))
    if (images->byFile.count(use.file) == 0) return false;
  return true;
}

}  // namespace

std::unique_ptr<SceneReplay> SceneReplay::Start(Scene scene, const PlaySetup& setup, std::ostream& report,
                                                std::string* error, int64_t towardsFrame) {
  PlaySetup kept = setup;
  if (!ServeTheScene(kept.images, scene, setup.archiveFolder)) {
    auto images = std::make_shared<DrawnImages>();
    if (auto fault = LoadDrawnImages(scene, setup.archiveFolder, images.get())) {
      *error = FormatSceneError(*fault);
      return nullptr;
    }
    kept.images = std::move(images);
  }
  std::unique_ptr<SceneReplay> replay(new SceneReplay(kept, report));
  if (!replay->Begin(std::move(scene), error, towardsFrame)) return nullptr;
  return replay;
}

ReplayProgress SceneReplay::AdvanceWithin(int64_t frame, Clock::time_point deadline, ReplayFrame* shown) {
  if (frame < 1 || frame < Frame()) return ReplayProgress::Refused;
  if (frame == Frame()) {
    // Already there: the frame kept from when it ran, if it was asked for.
    if (shown == nullptr) return ReplayProgress::Reached;
    if (!kept_) return ReplayProgress::Refused;
    *shown = *kept_;
    return ReplayProgress::Reached;
  }
  while (Frame() + 1 < frame) {
    if (Clock::now() >= deadline) return ReplayProgress::OutOfTime;
    if (setup_.drawEveryFrame)
      frames_->RunFrame(false, nullptr, nullptr);
    else
      frames_->RunUnseenFrame();
    kept_.reset();
    KeepCheckpointIfDue();
  }
  vengine::RgbImage picture;
  int nextLine = 0;
  const bool wanted = shown != nullptr;
  frames_->RunFrame(false, wanted ? &picture : nullptr, wanted ? &nextLine : nullptr);
  KeepCheckpointIfDue();
  if (!wanted) {
    kept_.reset();
    return ReplayProgress::Reached;
  }
  Fill(shown, std::move(picture), nextLine);
  kept_ = *shown;
  return ReplayProgress::Reached;
}

bool SceneReplay::ContinueWith(Scene scene, int firstChangedLine, std::string* why) {
  // The pictures read already serve when the edit draws no new one.
  std::shared_ptr<const DrawnImages> images = setup_.images;
  if (!ServeTheScene(images, scene, setup_.archiveFolder)) {
    auto read = std::make_shared<DrawnImages>();
    if (auto fault = LoadDrawnImages(scene, setup_.archiveFolder, read.get())) {
      *why = FormatSceneError(*fault);
      return false;
    }
    images = std::move(read);
  }
  if (!player_->ContinueWith(std::move(scene), *images, firstChangedLine)) {
    *why = "the edit is on a line the replay has run already";
    return false;
  }
  setup_.images = std::move(images);
  return true;
}

void SceneReplay::Fill(ReplayFrame* shown, vengine::RgbImage picture, int nextLine) const {
  const FrameStats& stats = frames_->Stats();
  shown->frame = Frame();
  shown->nextLine = nextLine;
  shown->reported = player_->Reported();
  shown->frameCostMs = stats.lastCostMs;
  shown->filterFrames = stats.frames;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    shown->layerFlakes[layer] = player_->Account().LayerFlakes(layer);
    shown->layerShown[layer] = player_->Account().LayerShown(layer);
    const auto share = player_->Account().LayerClipShare(layer);
    shown->layerInsideClip[layer] = share ? share->inside : -1;
  }
  shown->flakeStatesKnown = true;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const std::optional<ScenePlayer::FlakeStates> states = player_->LayerFlakeStates(layer);
    if (!states) {
      shown->flakeStatesKnown = false;
      break;
    }
    shown->layerFalling[layer] = states->falling;
    shown->layerWaiting[layer] = states->waiting;
  }
  shown->commandErrors = player_->CommandErrors();
  shown->firstCommandError = player_->FirstCommandError();
  shown->warnings = player_->Warnings();
  shown->picture = std::move(picture);
}

std::string SceneProgressText(const ReplayFrame& shown, int64_t sceneLength) {
  if (shown.nextLine > 0) return "next line " + std::to_string(shown.nextLine);
  // The last wait runs until the frames of every wait are played.
  const int64_t left = sceneLength - shown.frame;
  if (left > 0) return "last wait, " + std::to_string(left) + (left == 1 ? " frame" : " frames") + " to go";
  return "scene done";
}

std::optional<ReplayFrame> ReplayToFrame(const Scene& scene, const PlaySetup& setup, int64_t frame,
                                         std::ostream& report, std::string* error) {
  std::unique_ptr<SceneReplay> replay = SceneReplay::Start(scene, setup, report, error, frame);
  if (replay == nullptr) return std::nullopt;
  ReplayFrame shown;
  if (!replay->AdvanceTo(frame, &shown)) {
    *error = "frame " + std::to_string(frame) + " is no frame of a replay (they count from 1)";
    return std::nullopt;
  }
  return shown;
}

}  // namespace preview
