#include "tools/preview/output/headless_run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <vector>

#include "tools/preview/play/frame_pacer.h"
#include "tools/preview/play/frame_stepper.h"
#include "tools/preview/output/progress_bar.h"
#include "tools/files/stop_signal.h"

namespace preview {

namespace fs = std::filesystem;

namespace {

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

  FrameStepper frames(player, log);
  ProgressBar bar(stdout, options.progressBar, options.frames);
  BarSafeErrors errorsOnTheirOwnLines(log, bar);
  frames.Begin();
  for (int64_t skipped = 0; skipped < options.skipFrames && result.stopSignal == 0; ++skipped) {
    if ((result.stopSignal = tool_files::StopSignal()) == 0) frames.RunUnseenFrame();
  }
  for (int64_t frame = 0; frame < options.frames && result.stopSignal == 0; ++frame) {
    if ((result.stopSignal = tool_files::StopSignal()) != 0) break;
    vengine::RgbImage picture;
    if (options.picturesUnseen && frame + 1 < options.frames)
      frames.RunUnseenFrame();
    else
      frames.RunFrame(frame + 1 == options.frames, writing ? &picture : nullptr, nullptr);
    const FrameStats& stats = frames.Stats();

    if (writing) {
      if (!writer.Add(frame, std::move(picture), &result.error)) return result;
      ++result.framesWritten;
    }
    if (options.progressBar && (frame % 4 == 0 || frame + 1 == options.frames)) {
      bar.Update(frame + 1, ProgressNote(player.NextLine(), frames.WaitLeft(), stats.lastCostMs));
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
  frames.Finish();
  if (!player.Finished())
    log << player.GetScene().fileName << ": note: stopped after "
        << Plural(static_cast<size_t>(options.frames), "frame", "frames") << ", before line " << player.NextLine()
        << '\n';
  if (writing && !writer.Finish(&result.error)) return result;
  result.filterFrames = frames.Stats().frames;
  result.ok = true;
  return result;
}

}  // namespace preview
