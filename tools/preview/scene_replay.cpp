#include "tools/preview/scene_replay.h"

#include <utility>

#include "tools/preview/frame_image.h"

namespace preview {

SceneReplay::SceneReplay(std::unique_ptr<ScenePlayer> player, std::ostream& report)
    : player_(std::move(player)), frames_(*player_, report) {}

SceneReplay::~SceneReplay() = default;

std::unique_ptr<SceneReplay> SceneReplay::Start(Scene scene, const ReplaySetup& setup, std::ostream& report,
                                                std::string* error) {
  DrawnImages images;
  if (setup.images != nullptr) {
    images = *setup.images;
  } else if (auto fault = LoadDrawnImages(scene, setup.archiveFolder, &images)) {
    *error = FormatSceneError(*fault);
    return nullptr;
  }
  PlayerSetup playerSetup;
  playerSetup.modulePath = setup.modulePath;
  playerSetup.archiveFolder = setup.archiveFolder;
  playerSetup.seed = setup.seed;
  playerSetup.driveClock = true;
  auto player = std::make_unique<ScenePlayer>(std::move(scene), std::move(images), playerSetup, report);
  if (!player->Start(error)) return nullptr;
  // Only on a driven clock does a replay give the frames of a headless run
  // at once; paced to real time it would take as long as the scene.
  if (!player->ClockDriven()) {
    *error = setup.modulePath + " does not let the previewer drive its clock, so it cannot be replayed";
    return nullptr;
  }
  std::unique_ptr<SceneReplay> replay(new SceneReplay(std::move(player), report));
  replay->frames_.Begin();
  return replay;
}

bool SceneReplay::AdvanceTo(int64_t frame, ReplayFrame* shown) {
  if (frame < 1 || frame < Frame()) return false;
  if (frame == Frame()) {
    // Already there: the frame kept from when it ran, if it was asked for.
    if (shown == nullptr) return true;
    if (!kept_) return false;
    *shown = *kept_;
    return true;
  }
  while (Frame() < frame) {
    const bool wanted = Frame() + 1 == frame && shown != nullptr;
    vengine::RgbImage picture;
    int nextLine = 0;
    frames_.RunFrame(false, wanted ? &picture : nullptr, wanted ? &nextLine : nullptr);
    if (wanted) {
      Fill(shown, std::move(picture), nextLine);
      kept_ = *shown;
    } else {
      kept_.reset();
    }
  }
  return true;
}

void SceneReplay::Fill(ReplayFrame* shown, vengine::RgbImage picture, int nextLine) const {
  const FrameStats& stats = frames_.Stats();
  shown->frame = Frame();
  shown->nextLine = nextLine;
  shown->frameCostMs = stats.lastCostMs;
  shown->filterFrames = stats.frames;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    shown->layerFlakes[layer] = player_->Mirror().LayerFlakes(layer);
    shown->layerShown[layer] = player_->Mirror().LayerShown(layer);
  }
  shown->commandErrors = player_->CommandErrors();
  shown->warnings = player_->Warnings();
  shown->picture = std::move(picture);
}

std::optional<ReplayFrame> ReplayToFrame(const Scene& scene, const ReplaySetup& setup, int64_t frame,
                                         std::ostream& report, std::string* error) {
  std::unique_ptr<SceneReplay> replay = SceneReplay::Start(scene, setup, report, error);
  if (replay == nullptr) return std::nullopt;
  ReplayFrame shown;
  if (!replay->AdvanceTo(frame, &shown)) {
    *error = "frame " + std::to_string(frame) + " is no frame of a replay (they count from 1)";
    return std::nullopt;
  }
  return shown;
}

}  // namespace preview
