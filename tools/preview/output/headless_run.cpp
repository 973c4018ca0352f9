#include "tools/preview/output/headless_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <vector>

#include "tools/preview/play/frame_pacer.h"
#include "tools/preview/play/frame_stepper.h"
#include "tools/preview/output/progress_bar.h"
#include "tools/files/hidden_temp_file.h"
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

std::string Reason() { return std::strerror(errno); }

// Makes folder and the folders above it that are missing, noting each
// made, outermost first.
bool MakeFolders(const fs::path& folder, std::vector<std::string>* made, std::error_code* ec) {
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty() && !fs::exists(at, *ec); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!fs::create_directory(*it, *ec) && *ec) return false;
    made->push_back(it->string());
  }
  return true;
}

void RemoveMadeFolders(const OutFolderState& state) {
  for (auto it = state.made.rbegin(); it != state.made.rend(); ++it) {
    std::error_code ec;
    if (!fs::remove(*it, ec)) return;  // not empty: it holds something of this run's
  }
}

std::string WriteNote(const std::string& note) { return note.empty() ? note : "snow-preview: note: " + note + "\n"; }

}  // namespace

bool PrepareOutFolder(const std::string& folder, bool overwrite, OutFolderState* state, std::string* note,
                      std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (fs::exists(status) && !fs::is_directory(status)) {
    *error = "--out " + folder + " is not a folder";
    return false;
  }
  if (!fs::exists(status) && !MakeFolders(folder, &state->made, &ec)) {
    *error = "cannot make the output folder " + folder + ": " + ec.message();
    RemoveMadeFolders(*state);
    state->made.clear();
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *error = "cannot write into the output folder " + folder + ": " + Reason();
    return false;
  }
  *note = tool_files::LeftoversNote(tool_files::RemoveLeftoversOfGoneWriters(folder, IsOwnOutputFile), folder);
  std::vector<std::string> earlier;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    if (IsOwnOutputFile(entry.path().filename().string())) earlier.push_back(entry.path().string());
  if (ec) {
    *error = "cannot list the output folder " + folder + ": " + ec.message();
    return false;
  }
  if (!earlier.empty() && !overwrite) {
    *error = "the output folder " + folder + " holds " + Plural(earlier.size(), "file", "files") +
             " of an earlier run (frame-N.png, run.gif); add --overwrite to replace them, or choose another folder";
    return false;
  }
  std::sort(earlier.begin(), earlier.end());
  state->earlierRun = std::move(earlier);
  return true;
}

bool PrepareExportPath(const std::string& option, const std::string& path, bool overwrite, bool* earlier,
                       std::string* note, std::string* error) {
  const std::string what = option == "--gif" ? "GIF" : "video";
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  *earlier = fs::exists(status);
  if (*earlier) {
    if (!fs::is_regular_file(status)) {
      *error = option + " " + path + " is not a regular file; the previewer replaces only regular files";
      return false;
    }
    if (!overwrite) {
      *error = option + " " + path + " exists; add --overwrite to replace it, or choose another name";
      return false;
    }
  }
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *error = "cannot write the " + what + " into " + folder.string() + ": " + Reason();
    return false;
  }
  const std::string name = fs::path(path).filename().string();
  *note = tool_files::LeftoversNote(
      tool_files::RemoveLeftoversOfGoneWriters(folder.string(), [&](const std::string& target) { return target == name; }),
      folder.string());
  return true;
}

namespace {

// What one run writes: its record in the output folder (the PNG frames
// and run.gif, every frame at the screen's size) and its exports (the GIF
// and the video the author named, scaled and at their frame rate), each by
// a writer of its own.
struct RunOutputs {
  FrameWriter record;
  FrameWriter exported;
  bool recording = false;
  bool exporting = false;
  OutFolderState folder;
  bool earlierGif = false;
  bool earlierVideo = false;
  int exportWidth = 0;
  int exportHeight = 0;
};

// The GIF export's path may not be the output folder's run.gif, which is
// the record's (and, with --no-gif, an earlier run's to remove).
bool ExportGifIsNotTheRecords(const HeadlessOptions& options, std::string* error) {
  if (options.exports.gifPath.empty() || options.outFolder.empty()) return true;
  std::error_code ec;
  const fs::path record = fs::weakly_canonical(fs::path(options.outFolder) / "run.gif", ec);
  if (ec || record != fs::weakly_canonical(options.exports.gifPath, ec) || ec) return true;
  *error = "--gif " + options.exports.gifPath + " is the run.gif of the --out folder; choose another name";
  return false;
}

// The export files checked: false (with the error) when one may not be
// written.
bool PrepareExports(const HeadlessOptions& options, RunOutputs* outputs, std::ostream& log, std::string* error) {
  std::string note;
  const ExportSettings& exports = options.exports;
  if (!ExportGifIsNotTheRecords(options, error)) return false;
  if (!exports.gifPath.empty() &&
      !PrepareExportPath("--gif", exports.gifPath, options.overwrite, &outputs->earlierGif, &note, error))
    return false;
  log << WriteNote(note);
  if (!exports.videoPath.empty() &&
      !PrepareExportPath("--video", exports.videoPath, options.overwrite, &outputs->earlierVideo, &note, error))
    return false;
  log << WriteNote(note);
  return true;
}

FrameWriterSetup ExportSetup(const HeadlessOptions& options, const Scene& scene) {
  const ExportSettings& exports = options.exports;
  FrameWriterSetup setup;
  setup.writePngFrames = false;
  setup.writeGif = !exports.gifPath.empty();
  setup.gifPath = exports.gifPath;
  setup.videoPath = exports.videoPath;
  setup.width = scene.screenWidth;
  setup.height = scene.screenHeight;
  // A video's pictures must have even sides; at the screen's own size an
  // odd one is refused by the encoder, as it always was.
  const bool even = !exports.videoPath.empty();
  setup.scaledWidth = ScaledSide(scene.screenWidth, exports.scale, even);
  setup.scaledHeight = ScaledSide(scene.screenHeight, exports.scale, even);
  setup.frameCount = ExportedFrames(options.frames, exports.frameStep);
  setup.frameIntervalMs = ExportFrameIntervalMs(exports.frameStep);
  setup.gifDelaysInRealTime = true;
  setup.threads = options.writerThreads;
  return setup;
}

// The outputs of one run: the folder and the exports checked, the writers
// open. False (with the error) leaves no folder that it made.
bool OpenOutputs(const ScenePlayer& player, const HeadlessOptions& options, RunOutputs* outputs, std::ostream& log,
                 std::string* error) {
  std::string note;
  outputs->recording = !options.outFolder.empty();
  outputs->exporting = options.exports.Any();
  if (outputs->recording && !PrepareOutFolder(options.outFolder, options.overwrite, &outputs->folder, &note, error))
    return false;
  log << WriteNote(note);
  // An export may go into the output folder, so it is checked once that is
  // there; a refused one takes away the folders just made for the run.
  if (outputs->exporting && !PrepareExports(options, outputs, log, error)) {
    RemoveMadeFolders(outputs->folder);
    return false;
  }
  const Scene& scene = player.GetScene();
  if (outputs->recording) {
    FrameWriterSetup setup;
    setup.folder = options.outFolder;
    setup.writePngFrames = options.writePngFrames;
    setup.writeGif = options.writeGif;
    setup.frameIntervalMs = kFrameIntervalMs;
    setup.width = scene.screenWidth;
    setup.height = scene.screenHeight;
    setup.frameCount = options.frames;
    // GIF delays count hundredths of a second: 4 is the nearest to 42 ms.
    setup.gifDelayCentiseconds = (kFrameIntervalMs + 5) / 10;
    setup.threads = options.writerThreads;
    setup.holdFramesUntilFinish = !outputs->folder.earlierRun.empty();
    if (!outputs->record.Open(setup, error)) {
      RemoveMadeFolders(outputs->folder);
      return false;
    }
  }
  const FrameWriterSetup exportSetup = ExportSetup(options, scene);
  outputs->exportWidth = exportSetup.scaledWidth;
  outputs->exportHeight = exportSetup.scaledHeight;
  if (outputs->exporting && !outputs->exported.Open(exportSetup, error)) {
    outputs->record.Abandon();
    RemoveMadeFolders(outputs->folder);
    return false;
  }
  return true;
}

// Hands frame (from 0) of the run to the writers that take it; false with
// the reason once a write has failed.
bool AddFrame(RunOutputs* outputs, const HeadlessOptions& options, int64_t frame, vengine::RgbImage picture,
              HeadlessResult* result, std::string* why) {
  const int step = options.exports.frameStep;
  const bool exported = outputs->exporting && frame % step == 0;
  if (outputs->recording && !outputs->record.Add(frame, exported ? picture : std::move(picture), why)) return false;
  if (exported) {
    if (!outputs->exported.Add(frame / step, std::move(picture), why)) return false;
    ++result->framesExported;
  }
  return true;
}

// Every output whole under its temporary name before any is renamed, so
// that a failure leaves the earlier files as they were.
bool FinishOutputs(RunOutputs* outputs, std::string* error) {
  if (outputs->recording && !outputs->record.Complete(error)) return false;
  if (outputs->exporting && !outputs->exported.Complete(error)) return false;
  if (outputs->recording && !outputs->record.Place(error)) return false;
  return !outputs->exporting || outputs->exported.Place(error);
}

// Once the new run is complete, the earlier run's files that it did not
// replace go: frames beyond the new count, and what it did not write.
bool RemoveRestOfEarlierRun(const HeadlessOptions& options, const OutFolderState& folder, std::string* error) {
  std::set<std::string> written;
  if (options.writeGif) written.insert("run.gif");
  if (options.writePngFrames)
    for (int64_t i = 0; i < options.frames; ++i) written.insert(FrameFileName(i, options.frames));
  for (const std::string& path : folder.earlierRun) {
    if (written.count(fs::path(path).filename().string()) != 0) continue;
    std::error_code ec;
    if (!fs::remove(path, ec) && ec) {
      *error = "cannot remove " + path + " of the earlier run: " + ec.message();
      return false;
    }
  }
  return true;
}

// What a run that ends early leaves: said after why it ended.
std::string WhatIsOnDisk(const HeadlessOptions& options, const RunOutputs& outputs) {
  const OutFolderState& folder = outputs.folder;
  const FramesOnDisk frames = outputs.record.PngFramesOnDisk();
  std::vector<std::string> parts;
  if (!options.outFolder.empty()) {
    std::error_code ec;
    if (!fs::exists(options.outFolder, ec)) {
      parts.push_back("nothing was written, and " + options.outFolder + ", made for this run, was removed again");
    } else if (!folder.earlierRun.empty()) {
      parts.push_back(options.outFolder + " holds the earlier run as it was (" +
                      Plural(folder.earlierRun.size(), "file", "files") + "); none of this run's frames were kept");
    } else if (frames.count > 0) {
      const int64_t total = options.frames;
      parts.push_back(options.outFolder + " holds " +
                      (frames.fromTheFirst ? "this run's first " + Plural(frames.count, "frame", "frames") + " (" +
                                                 FrameFileName(0, total) + " to " + FrameFileName(frames.count - 1, total) + ")"
                                           : Plural(frames.count, "frame", "frames") + " of this run") +
                      (options.writeGif ? ", and no run.gif" : ""));
    } else {
      parts.push_back(options.outFolder + " holds no file of this run");
    }
  }
  const std::string& gif = options.exports.gifPath;
  if (!gif.empty()) parts.push_back(outputs.earlierGif ? gif + " is the earlier GIF, as it was" : "no " + gif + " was written");
  const std::string& video = options.exports.videoPath;
  if (!video.empty())
    parts.push_back(outputs.earlierVideo ? video + " is the earlier video, as it was" : "no " + video + " was written");
  std::string said;
  for (const std::string& part : parts) said += "; " + part;
  return said;
}

}  // namespace

HeadlessResult RunHeadless(ScenePlayer& player, const HeadlessOptions& options, std::ostream& log) {
  HeadlessResult result;
  const bool writing = !options.outFolder.empty() || options.exports.Any();
  RunOutputs outputs;
  if (writing && !OpenOutputs(player, options, &outputs, log, &result.error)) return result;
  result.exportWidth = outputs.exportWidth;
  result.exportHeight = outputs.exportHeight;
  // A run that ends early says what it leaves, and takes away the folders
  // it made when it leaves nothing in them.
  auto endEarly = [&](const std::string& why) {
    outputs.record.Abandon();
    outputs.exported.Abandon();
    RemoveMadeFolders(outputs.folder);
    result.error = why + (writing ? WhatIsOnDisk(options, outputs) : "");
    return result;
  };

  FrameStepper frames(player, log);
  ProgressBar bar(stdout, options.progressBar, options.frames);
  BarSafeErrors errorsOnTheirOwnLines(log, bar);
  frames.Begin();
  const auto cancelled = [&] { return options.cancel != nullptr && options.cancel->load(); };
  for (int64_t skipped = 0; skipped < options.skipFrames && result.stopSignal == 0 && !cancelled(); ++skipped) {
    if ((result.stopSignal = tool_files::StopSignal()) == 0) frames.RunUnseenFrame();
  }
  for (int64_t frame = 0; frame < options.frames && result.stopSignal == 0; ++frame) {
    if ((result.stopSignal = tool_files::StopSignal()) != 0 || cancelled()) break;
    vengine::RgbImage picture;
    if (options.picturesUnseen && frame + 1 < options.frames)
      frames.RunUnseenFrame();
    else
      frames.RunFrame(frame + 1 == options.frames, writing ? &picture : nullptr, nullptr);
    const FrameStats& stats = frames.Stats();

    if (writing) {
      std::string why;
      if (!AddFrame(&outputs, options, frame, std::move(picture), &result, &why)) return endEarly(why);
      ++result.framesWritten;
    }
    if (options.progressBar && (frame % 4 == 0 || frame + 1 == options.frames)) {
      bar.Update(frame + 1, ProgressNote(player.NextLine(), frames.WaitLeft(), stats.lastCostMs));
    }
  }
  bar.Finish();
  if (cancelled())
    return endEarly("cancelled after " + Plural(static_cast<size_t>(result.framesWritten), "frame", "frames"));
  if (result.stopSignal != 0)
    return endEarly("stopped by signal " + std::to_string(result.stopSignal) + " after " +
                    Plural(static_cast<size_t>(result.framesWritten), "frame", "frames"));
  // Steps that take no time after the last frame (a StopSnow at the end)
  // still run, so that their results are reported.
  frames.Finish();
  if (!player.Finished())
    log << player.GetScene().fileName << ": note: stopped after "
        << Plural(static_cast<size_t>(options.frames), "frame", "frames") << ", before line " << player.NextLine()
        << '\n';
  if (writing) {
    std::string why;
    if (!FinishOutputs(&outputs, &why)) return endEarly(why);
    if (!RemoveRestOfEarlierRun(options, outputs.folder, &result.error)) return result;
  }
  result.filterFrames = frames.Stats().frames;
  result.ok = true;
  return result;
}

HeadlessResult ExportFrameRange(ScenePlayer& player, int64_t first, int64_t count, const ExportSettings& exports,
                                bool overwrite, std::ostream& log, const std::atomic<bool>* cancel) {
  HeadlessOptions options;
  options.cancel = cancel;
  options.skipFrames = first;
  options.frames = count;
  options.exports = exports;
  options.overwrite = overwrite;
  options.writerThreads = FrameWriterThreads();
  return RunHeadless(player, options, log);
}

}  // namespace preview
