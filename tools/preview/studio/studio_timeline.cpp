// The studio's timeline beyond the frame on display: the loop range, the
// speed it plays at, and the loop's export to a GIF or a video.
#include <chrono>
#include <filesystem>
#include <system_error>

#include "tools/preview/studio/range_export.h"
#include "tools/preview/studio/screenshot_names.h"
#include "tools/preview/studio/studio.h"

namespace preview {

namespace fs = std::filesystem;

void Studio::SetLoopIn() {
  loopIn_ = ShownFrame();
  // Keeps first <= last: with the end at 100, setting the start at 250 drops the end. Equal ends
  // are kept as a loop of one frame.
  if (loopOut_ && *loopOut_ < *loopIn_) loopOut_.reset();
  changes_.timeline = true;
  SetStatus("loop from frame " + std::to_string(*loopIn_), false);
}

void Studio::SetLoopOut() {
  loopOut_ = ShownFrame();
  // The mirror of SetLoopIn: a start beyond the new end is dropped, and the loop then begins at
  // frame 1.
  if (loopIn_ && *loopIn_ > *loopOut_) loopIn_.reset();
  changes_.timeline = true;
  SetStatus("loop to frame " + std::to_string(*loopOut_), false);
}

void Studio::ClearLoop() {
  loopIn_.reset();
  loopOut_.reset();
  changes_.timeline = true;
  SetStatus("no loop", false);
}

// An end that is not set is filled in, so first and last are usable even when set is false;
// ExportLoop relies on this to export the whole scene when there is no loop.
LoopRange Studio::Loop() const {
  LoopRange loop;
  loop.set = loopIn_ || loopOut_;
  loop.first = loopIn_.value_or(1);
  // A start past the scene's end must not give a backward range: with a length of 300 and a start
  // at 450, the loop is 450 to 450.
  loop.last = loopOut_.value_or(std::max<int64_t>(SceneLength(), loop.first));
  return loop;
}

void Studio::SetSpeed(int index) {
  speed_ = std::clamp(index, 0, static_cast<int>(std::size(kPlaySpeeds)) - 1);
  // The next frame is timed afresh from now, so a wait begun at the old speed does not carry over.
  nextFrameAt_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(FrameInterval());
  changes_.timeline = true;
  char text[32];
  std::snprintf(text, sizeof text, "playing at %gx", Speed());
  SetStatus(text, false);
}

void Studio::ExportLoop(bool asVideo) {
  // One export at a time, and it needs a replay to take the scene and mask sizes from; otherwise
  // the request is dropped without a status.
  if (export_ != nullptr || replay_ == nullptr) return;
  FinishReplay();
  const LoopRange loop = Loop();
  ExportSettings exports = options_.exports;
  std::error_code ec;
  fs::create_directories(options_.screenshotFolder, ec);
  const std::string path =
      NextExportPath(options_.screenshotFolder, ScreenshotStem(options_.scenePath), asVideo ? "mp4" : "gif");
  // Exactly one of the two paths is filled, which selects the format.
  exports.gifPath = asVideo ? "" : path;
  exports.videoPath = asVideo ? path : "";
  // One filter per process: the replay goes while the export plays the
  // scene, and what the shell reads of it is kept.
  exportingMasks_ = MaskSizes();
  exportingScene_ = replay_->PlayingScene();
  replay_.reset();
  exportStarted_ = Clock::now();
  export_ = std::make_unique<RangeExport>(*exportingScene_, setup_, loop.first, loop.last, exports);
  log_ << "snow-preview: exporting frames " << loop.first << " to " << loop.last << " to " << path << '\n';
  SetStatus("exporting frames " + std::to_string(loop.first) + " to " + std::to_string(loop.last) + " to " + path +
                " ...",
            false);
}

void Studio::FinishExport() {
  // The result is copied out before export_ is destroyed. The export in turn has to be gone before
  // StartReplay below, as only one filter may live in the process.
  const HeadlessResult result = export_->Result();
  const double seconds = std::chrono::duration<double>(Clock::now() - exportStarted_).count();
  export_.reset();
  char took[32];
  std::snprintf(took, sizeof took, " in %.1f s", seconds);
  if (result.ok) {
    const std::string text = "exported " + std::to_string(result.framesExported) + " frames (" +
                             std::to_string(result.exportWidth) + " x " + std::to_string(result.exportHeight) + ")" +
                             took;
    log_ << "snow-preview: " << text << '\n';
    SetStatus(text, false);
  } else {
    log_ << "snow-preview: the export failed: " << result.error << '\n';
    SetStatus("the export failed: " + result.error, true);
  }
  // The frame on display plays again.
  Scene scene = std::move(*exportingScene_);
  exportingScene_.reset();
  std::string error;
  // The scene is moved back into a replay that runs up to the frame still on display. FinishReplay
  // is reached only if that replay started.
  if (!StartReplay(std::move(scene), setup_, shown_.frame, quiet_, &error)) {
    log_ << "snow-preview: " << error << '\n';
    ShowFault(error);
    return;
  }
  FinishReplay();
}

}  // namespace preview
