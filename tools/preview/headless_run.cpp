#include "tools/preview/headless_run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <vector>

#include "tools/preview/frame_image.h"
#include "tools/preview/frame_pacer.h"
#include "tools/preview/progress_bar.h"
#include "tools/preview/stop_signal.h"

namespace preview {

namespace fs = std::filesystem;

namespace {

int64_t FramesOf(const WaitStep& wait) { return WaitInFrames(wait, kFrameIntervalMs); }

// A drawing hook or a resume runs the next frame at once, instead of a
// partial redraw, when the frame is due within the time that the last frame
// took. Steps run right after a frame of cost C, so that happens once twice
// C plus the steps' own time comes near the frame interval; past this bound
// the run may not give the same frames every time, and says so. On a driven
// clock no time passes during a frame or a step, so there is no such risk.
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
  if (!player.ClockDriven() && stats->sawFrame && 2 * stats->lastCostMs + tookMs > kEarlyFrameRiskMs)
    log << player.GetScene().fileName << ':' << firstLine << ": note: the steps from here took "
        << static_cast<int>(tookMs) << " ms after a frame that took " << static_cast<int>(stats->lastCostMs)
        << " ms; a drawing may have run a frame early, so headless runs may not give the same frames every "
        << "time\n";
  return frames;
}

// On a driven clock: moves time on a millisecond at a time, firing the
// timers at each, until the filter runs a frame. A frame comes within one
// frame interval of the last while the snow runs; none comes while it is
// paused or stopped, and then no time passes, as in a real-time run.
bool FireUntilFrameOnDrivenClock(ScenePlayer& player, FrameStats* stats) {
  vengine::Engine& engine = player.Engine();
  if (engine.TimerCount() == 0) return false;
  if (FireTimersOnce(engine, stats)) return true;
  if (SnowLooksPaused(engine, *stats)) return false;
  for (int32_t ms = 1; ms <= 2 * kFrameIntervalMs; ++ms) {
    player.AdvanceClock(1);
    if (engine.TimerCount() == 0) return false;
    if (FireTimersOnce(engine, stats)) return true;
  }
  return false;
}

bool IsOwnOutputFile(const std::string& name) {
  static const std::regex kFrameName("frame-[0-9]+\\.png");
  return name == "run.gif" || std::regex_match(name, kFrameName);
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

bool PrepareOutFolder(const std::string& folder, bool overwrite, std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (fs::exists(status) && !fs::is_directory(status)) {
    *error = "--out " + folder + " is not a folder";
    return false;
  }
  if (!fs::exists(status)) {
    fs::create_directories(folder, ec);
    if (ec) {
      *error = "cannot make the output folder " + folder + ": " + ec.message();
      return false;
    }
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *error = "cannot write into the output folder " + folder;
    return false;
  }
  std::vector<fs::path> earlier;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    if (IsOwnOutputFile(entry.path().filename().string())) earlier.push_back(entry.path());
  if (ec) {
    *error = "cannot list the output folder " + folder + ": " + ec.message();
    return false;
  }
  if (earlier.empty()) return true;
  if (!overwrite) {
    *error = "the output folder " + folder + " holds " + Plural(earlier.size(), "file", "files") +
             " of an earlier run (frame-N.png, run.gif); add --overwrite to replace them, or choose another folder";
    return false;
  }
  for (const fs::path& path : earlier) {
    if (!fs::remove(path, ec) || ec) {
      *error = "cannot remove " + path.string() + " of an earlier run: " + ec.message();
      return false;
    }
  }
  return true;
}

bool PrepareVideoPath(const std::string& path, bool overwrite, std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      *error = "--video " + path + " is not a regular file; the previewer replaces only regular files";
      return false;
    }
    if (!overwrite) {
      *error = "--video " + path + " exists; add --overwrite to replace it, or choose another name";
      return false;
    }
  }
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *error = "cannot write the video into " + folder.string();
    return false;
  }
  return true;
}

HeadlessResult RunHeadless(ScenePlayer& player, const HeadlessOptions& options, std::ostream& log) {
  HeadlessResult result;
  const bool writing = !options.outFolder.empty() || !options.videoPath.empty();
  FrameWriter writer;
  if (writing) {
    if (!options.outFolder.empty() && !PrepareOutFolder(options.outFolder, options.overwrite, &result.error))
      return result;
    if (!options.videoPath.empty() && !PrepareVideoPath(options.videoPath, options.overwrite, &result.error))
      return result;
    const Scene& scene = player.GetScene();
    FrameWriterSetup setup;
    setup.folder = options.outFolder;
    setup.writePngFrames = options.writePngFrames && !options.outFolder.empty();
    setup.writeGif = options.writeGif && !options.outFolder.empty();
    setup.videoPath = options.videoPath;
    setup.frameIntervalMs = kFrameIntervalMs;
    setup.width = scene.screenWidth;
    setup.height = scene.screenHeight;
    setup.frameCount = options.frames;
    // GIF delays count hundredths of a second: 4 is the nearest to 42 ms.
    setup.gifDelayCentiseconds = (kFrameIntervalMs + 5) / 10;
    setup.threads = options.writerThreads;
    if (!writer.Open(setup, &result.error)) return result;
  }

  FrameStats stats;
  ProgressBar bar(stdout, options.progressBar, options.frames);
  BarSafeErrors errorsOnTheirOwnLines(log, bar);
  auto fireUntilFrame = [&] {
    return player.ClockDriven() ? FireUntilFrameOnDrivenClock(player, &stats)
                                : FireUntilFrame(player.Engine(), &stats);
  };
  int64_t waitLeft = RunStepsToNextFrame(player, &stats, log);
  for (int64_t frame = 0; frame < options.frames; ++frame) {
    if ((result.stopSignal = StopSignal()) != 0) break;
    player.ForgetEngineRecords();
    fireUntilFrame();
    vengine::RgbImage picture = writing ? SurfaceToRgb(player.Engine().Display()) : vengine::RgbImage{};
    // The steps after this frame run at once, long before the next frame is
    // due, and only then are the files written: a drawing hook or a resume
    // that found a frame nearly due would run it early, and the run would
    // not give the same frames every time.
    if (waitLeft > 0) --waitLeft;
    if (waitLeft == 0 && frame + 1 < options.frames) waitLeft = RunStepsToNextFrame(player, &stats, log);

    if (writing) {
      if (!writer.Add(frame, std::move(picture), &result.error)) return result;
      ++result.framesWritten;
    }
    if (options.progressBar && (frame % 4 == 0 || frame + 1 == options.frames)) {
      bar.Update(frame + 1, ProgressNote(player.NextLine(), waitLeft, stats.lastCostMs));
    }
  }
  bar.Finish();
  if (result.stopSignal != 0) {
    writer.Abandon();
    result.error = "stopped by signal " + std::to_string(result.stopSignal) + " after " +
                   Plural(static_cast<size_t>(result.framesWritten), "frame", "frames");
    return result;
  }
  // Steps that take no time after the last frame (a StopSnow at the end)
  // still run, so that their results are reported.
  if (waitLeft == 0) RunStepsToNextFrame(player, &stats, log);
  if (!player.Finished())
    log << player.GetScene().fileName << ": note: stopped after "
        << Plural(static_cast<size_t>(options.frames), "frame", "frames") << ", before line " << player.NextLine()
        << '\n';
  if (writing && !writer.Finish(&result.error)) return result;
  result.filterFrames = stats.frames;
  result.ok = true;
  return result;
}

}  // namespace preview
