#include "tools/preview/scene_replay.h"

#include <optional>
#include <streambuf>
#include <utility>

#include "tools/preview/frame_image.h"

namespace preview {

// The messages of a replay go to the caller's stream once: a restart plays
// the same steps again and writes the same messages, which are dropped
// until it has got past what was already written.
class ReplayReport : public std::streambuf {
 public:
  explicit ReplayReport(std::ostream& out) : out_(out), stream_(this) {}
  std::ostream& Stream() { return stream_; }
  // From now on the first bytes, as many as were written so far, are
  // dropped.
  void Restart() {
    skip_ = written_;
    written_ = 0;
  }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char byte = static_cast<char>(c);
    xsputn(&byte, 1);
    return c;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    std::streamsize from = 0;
    while (from < count && skip_ > 0) {
      ++from;
      --skip_;
      ++written_;
    }
    out_.write(bytes + from, count - from);
    written_ += static_cast<uint64_t>(count - from);
    return count;
  }

 private:
  std::ostream& out_;
  std::ostream stream_;
  uint64_t written_ = 0;
  uint64_t skip_ = 0;
};

SceneReplay::SceneReplay(Scene scene, const ReplaySetup& setup, std::ostream& report)
    : scene_(std::move(scene)), setup_(setup), report_(std::make_unique<ReplayReport>(report)) {}

SceneReplay::~SceneReplay() {
  // The frames refer to the player, the player to the report.
  frames_.reset();
  player_.reset();
}

bool SceneReplay::Restart(std::string* error) {
  frames_.reset();
  player_.reset();  // one filter per process: the old one goes first
  PlayerSetup playerSetup;
  playerSetup.modulePath = setup_.modulePath;
  playerSetup.archiveFolder = setup_.archiveFolder;
  playerSetup.seed = setup_.seed;
  playerSetup.driveClock = true;
  player_ = std::make_unique<ScenePlayer>(scene_, *setup_.images, playerSetup, report_->Stream());
  if (!player_->Start(error)) return false;
  // Only on a driven clock does a replay give the frames of a headless run
  // at once; paced to real time it would take as long as the scene.
  if (!player_->ClockDriven()) {
    *error = setup_.modulePath + " does not let the previewer drive its clock, so it cannot be replayed";
    return false;
  }
  frames_ = std::make_unique<HeadlessFrames>(*player_, report_->Stream());
  frames_->Begin();
  kept_.reset();
  return true;
}

std::unique_ptr<SceneReplay> SceneReplay::Start(Scene scene, const ReplaySetup& setup, std::ostream& report,
                                                std::string* error) {
  ReplaySetup kept = setup;
  if (kept.images == nullptr) {
    auto images = std::make_shared<DrawnImages>();
    if (auto fault = LoadDrawnImages(scene, setup.archiveFolder, images.get())) {
      *error = FormatSceneError(*fault);
      return nullptr;
    }
    kept.images = std::move(images);
  }
  std::unique_ptr<SceneReplay> replay(new SceneReplay(std::move(scene), kept, report));
  if (!replay->Restart(error)) return nullptr;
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
  vengine::Engine& engine = player_->Engine();
  while (Frame() + 1 < frame) {
    if (Clock::now() >= deadline) return ReplayProgress::OutOfTime;
    engine.SetDisplayUpdates(false);
    if (setup_.drawEveryFrame)
      frames_->RunFrame(false, nullptr, nullptr);
    else
      frames_->RunUnseenFrame();
    kept_.reset();
  }
  engine.SetDisplayUpdates(true);
  vengine::RgbImage picture;
  int nextLine = 0;
  const bool wanted = shown != nullptr;
  frames_->RunFrame(false, wanted ? &picture : nullptr, wanted ? &nextLine : nullptr);
  if (wanted && !player_->Engine().DisplayCurrent()) {
    // The frame did not present the whole display (the snow is paused,
    // stopped or not started), so what the frames before it showed still
    // shows: play them all again, this time with every present shown.
    report_->Restart();
    std::string error;
    if (!Restart(&error)) return ReplayProgress::Refused;
    ++restarts_;
    while (Frame() < frame) {
      const bool last = Frame() + 1 == frame;
      frames_->RunFrame(false, last ? &picture : nullptr, last ? &nextLine : nullptr);
    }
  }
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
  for (const SceneImageUse& use : ImagesDrawnBy(scene)) {
    if (images->byFile.count(use.file) != 0) continue;
    auto read = std::make_shared<DrawnImages>();
    if (auto fault = LoadDrawnImages(scene, setup_.archiveFolder, read.get())) {
      *why = FormatSceneError(*fault);
      return false;
    }
    images = std::move(read);
    break;
  }
  if (!player_->ContinueWith(scene, *images, firstChangedLine)) {
    *why = "the edit is on a line the replay has run already";
    return false;
  }
  scene_ = std::move(scene);
  setup_.images = std::move(images);
  return true;
}

void SceneReplay::Fill(ReplayFrame* shown, vengine::RgbImage picture, int nextLine) const {
  const FrameStats& stats = frames_->Stats();
  shown->frame = Frame();
  shown->nextLine = nextLine;
  shown->frameCostMs = stats.lastCostMs;
  shown->filterFrames = stats.frames;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    shown->layerFlakes[layer] = player_->Mirror().LayerFlakes(layer);
    shown->layerShown[layer] = player_->Mirror().LayerShown(layer);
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
