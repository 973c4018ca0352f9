#include "tools/preview/headless_run.h"

#include <cstdio>
#include <filesystem>

#include "tools/preview/frame_image.h"
#include "tools/preview/frame_pacer.h"
#include "tools/preview/gif_animation.h"
#include "tools/preview/progress_bar.h"

namespace preview {

namespace fs = std::filesystem;

std::string FrameFileName(int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04lld.png", static_cast<long long>(index + 1));
  return name;
}

namespace {

int64_t FramesOf(const WaitStep& wait) {
  if (wait.unit == WaitUnit::Frames) return wait.amount;
  return (int64_t{wait.amount} + kFrameIntervalMs - 1) / kFrameIntervalMs;
}

// A drawing hook or a resume runs the next frame at once, instead of a
// partial redraw, when the frame is due within the time that the last frame
// took. Steps run right after a frame of cost C, so that happens once twice
// C plus the steps' own time comes near the frame interval; past this bound
// the run may not give the same frames every time, and says so.
constexpr double kEarlyFrameRiskMs = 30;

// Runs steps until a wait that lasts at least one frame, or the end.
int64_t RunStepsToNextFrame(ScenePlayer& player, FrameStats* stats, std::ostream& log) {
  const int firstLine = player.NextLine();
  const auto start = PacerClock::now();
  int64_t frames = 0;
  while (!player.Finished()) {
    const auto wait = player.RunToNextWait();
    if (wait && FramesOf(*wait) > 0) {
      frames = FramesOf(*wait);
      break;
    }
  }
  NoteStepsRan(player.Engine(), stats);
  const double tookMs = std::chrono::duration<double, std::milli>(PacerClock::now() - start).count();
  if (stats->sawFrame && 2 * stats->lastCostMs + tookMs > kEarlyFrameRiskMs)
    log << player.GetScene().fileName << ':' << firstLine << ": note: the steps from here took "
        << static_cast<int>(tookMs) << " ms after a frame that took " << static_cast<int>(stats->lastCostMs)
        << " ms; a drawing may have run a frame early, so headless runs may not give the same frames every "
        << "time\n";
  return frames;
}

}  // namespace

HeadlessResult RunHeadless(ScenePlayer& player, const HeadlessOptions& options, std::ostream& log) {
  HeadlessResult result;
  const bool writing = !options.outFolder.empty();
  GifAnimation gif;
  if (writing) {
    std::error_code ec;
    fs::create_directories(options.outFolder, ec);
    if (ec || !fs::is_directory(options.outFolder)) {
      result.error = "cannot make the output folder " + options.outFolder;
      return result;
    }
    const Scene& scene = player.GetScene();
    // GIF delays count hundredths of a second: 4 is the nearest to 42 ms.
    if (options.writeGif &&
        !gif.Open((fs::path(options.outFolder) / "run.gif").string(), scene.screenWidth, scene.screenHeight,
                  (kFrameIntervalMs + 5) / 10, &result.error))
      return result;
  }

  FrameStats stats;
  ProgressBar bar(stdout, options.progressBar, options.frames);
  int64_t waitLeft = RunStepsToNextFrame(player, &stats, log);
  for (int64_t frame = 0; frame < options.frames; ++frame) {
    player.ForgetEngineRecords();
    FireUntilFrame(player.Engine(), &stats);
    const vengine::RgbImage picture = writing ? SurfaceToRgb(player.Engine().Display()) : vengine::RgbImage{};
    // The steps after this frame run at once, long before the next frame is
    // due, and only then are the files written: a drawing hook or a resume
    // that found a frame nearly due would run it early, and the run would
    // not give the same frames every time.
    if (waitLeft > 0) --waitLeft;
    if (waitLeft == 0 && frame + 1 < options.frames) waitLeft = RunStepsToNextFrame(player, &stats, log);

    if (writing) {
      if (options.writePngFrames &&
          !WriteRgbPng((fs::path(options.outFolder) / FrameFileName(frame)).string(), picture, &result.error))
        return result;
      if (options.writeGif && !gif.AddFrame(picture, &result.error)) return result;
      ++result.framesWritten;
    }
    if (options.progressBar && (frame % 4 == 0 || frame + 1 == options.frames)) {
      char note[96];
      std::snprintf(note, sizeof note, "line %d, frame cost %.2f ms", player.NextLine(), stats.lastCostMs);
      bar.Update(frame + 1, note);
    }
  }
  bar.Finish();
  // Steps that take no time after the last frame (a StopSnow at the end)
  // still run, so that their results are reported.
  if (waitLeft == 0) RunStepsToNextFrame(player, &stats, log);
  if (!player.Finished())
    log << player.GetScene().fileName << ": note: stopped after " << options.frames << " frames, before line "
        << player.NextLine() << '\n';
  if (writing && options.writeGif && !gif.Close(&result.error)) return result;
  result.filterFrames = stats.frames;
  result.ok = true;
  return result;
}

}  // namespace preview
