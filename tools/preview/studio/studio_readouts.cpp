// What the studio shows beside the picture: the title, the scene's
// progress, the replay under way, the masks' places, and screenshots.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/preview/output/frame_image.h"
#include "tools/preview/studio/screenshot_names.h"
#include "tools/preview/studio/studio.h"

namespace preview {

namespace fs = std::filesystem;

// A replay still on its way is finished first, so the picture is that of the frame asked for. With
// no replay, as while an export runs, the last picture shown is written as it stands.
void Studio::WritePictureShot() {
  if (replay_ != nullptr) FinishReplay();
  WriteShot("", shown_.picture);
}

// suffix "" for the engine's picture, "-window" for the shell as drawn.
void Studio::WriteShot(const std::string& suffix, const vengine::RgbImage& picture) {
  // The error code is not looked at: a folder that cannot be made surfaces as WriteRgbPng failing
  // below, and that is logged.
  std::error_code ec;
  fs::create_directories(options_.screenshotFolder, ec);
  const std::string path =
      NextScreenshotPath(options_.screenshotFolder, ScreenshotStem(options_.scenePath) + suffix);
  std::string error;
  if (WriteRgbPng(path, picture, &error))
    log_ << "snow-preview: screenshot " << path << " (frame " << shown_.frame << ")\n";
  else
    log_ << "snow-preview: screenshot failed: " << error << '\n';
}

ReplayReadout Studio::Replaying() const {
  ReplayReadout readout;
  readout.lastReplayMs = lastReplayMs_;
  // Without a target this is 0 and the progress fields keep their defaults. A target may only be
  // set while replay_ exists, since the branch below reads it unchecked.
  readout.replayingTo = replayTarget_.value_or(0);
  if (replayTarget_) {
    // A long replay (a large scene at a late frame) says how far it is.
    readout.replayedSoFar = replay_->Frame();
    readout.replayingForMs = std::chrono::duration<double, std::milli>(Clock::now() - replayStarted_).count();
  }
  return readout;
}

std::vector<OutlineRect> Studio::MaskSizes() const {
  // ExportLoop fills exportingMasks_ through this same method before it drops the replay, so the
  // sizes stay readable during an export.
  if (replay_ == nullptr) return exportingMasks_;
  std::vector<OutlineRect> sizes(kLayerCount);
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const auto [width, height] = replay_->Player().Account().LayerMaskSize(layer);
    sizes[layer] = {0, 0, width, height};
  }
  return sizes;
}

std::string Studio::TitleText() const {
  char title[512];
  // A long file name is cut at 511 characters here; the loop, speed and export parts are appended
  // to the string afterwards and are not cut.
  std::snprintf(title, sizeof title, "snow-preview: %s%s | frame %lld | frame cost %.2f ms | %s%s", FileName().c_str(),
                tuning_->Modified() ? " (changed)" : "", static_cast<long long>(shown_.frame), shown_.frameCostMs,
                SceneProgressText().c_str(), paused_ ? " | PAUSED" : "");
  std::string text = title;
  const LoopRange loop = Loop();
  if (loop.set) text += " | loop " + std::to_string(loop.first) + "-" + std::to_string(loop.last);
  if (speed_ != kNormalSpeed) {
    char speed[24];
    // %g drops trailing zeros, so 0.5 reads "0.5x" and 2 reads "2x".
    std::snprintf(speed, sizeof speed, " | %gx", Speed());
    text += speed;
  }
  if (export_ != nullptr) text += " | EXPORTING";
  return text;
}

// The qualifier is needed: unqualified, the name would find this member instead of the free
// function.
std::string Studio::SceneProgressText() const { return preview::SceneProgressText(shown_, SceneLength()); }

}  // namespace preview
