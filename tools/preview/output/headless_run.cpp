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

bool PrepareVideoPath(const std::string& path, bool overwrite, bool* earlier, std::string* note,
                      std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  *earlier = fs::exists(status);
  if (*earlier) {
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
    *error = "cannot write the video into " + folder.string() + ": " + Reason();
    return false;
  }
  const std::string name = fs::path(path).filename().string();
  *note = tool_files::LeftoversNote(
      tool_files::RemoveLeftoversOfGoneWriters(folder.string(), [&](const std::string& target) { return target == name; }),
      folder.string());
  return true;
}

namespace {

// The outputs of one run: the folder and the video checked, the writer
// open. False (with the error) leaves no folder that it made.
bool OpenOutputs(const ScenePlayer& player, const HeadlessOptions& options, FrameWriter* writer,
                 OutFolderState* folder, bool* earlierVideo, std::ostream& log, std::string* error) {
  std::string note;
  if (!options.outFolder.empty() && !PrepareOutFolder(options.outFolder, options.overwrite, folder, &note, error))
    return false;
  log << WriteNote(note);
  // The video may go into the output folder, so it is checked once that is
  // there; a refused video takes away the folders just made for the run.
  if (!options.videoPath.empty() && !PrepareVideoPath(options.videoPath, options.overwrite, earlierVideo, &note, error)) {
    RemoveMadeFolders(*folder);
    return false;
  }
  log << WriteNote(note);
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
  setup.holdFramesUntilFinish = !folder->earlierRun.empty();
  if (writer->Open(setup, error)) return true;
  RemoveMadeFolders(*folder);
  return false;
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
std::string WhatIsOnDisk(const HeadlessOptions& options, const OutFolderState& folder, bool earlierVideo,
                         const FramesOnDisk& frames) {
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
  if (!options.videoPath.empty())
    parts.push_back(earlierVideo ? options.videoPath + " is the earlier video, as it was"
                                 : "no " + options.videoPath + " was written");
  std::string said;
  for (const std::string& part : parts) said += "; " + part;
  return said;
}

}  // namespace

HeadlessResult RunHeadless(ScenePlayer& player, const HeadlessOptions& options, std::ostream& log) {
  HeadlessResult result;
  const bool writing = !options.outFolder.empty() || !options.videoPath.empty();
  FrameWriter writer;
  OutFolderState folder;
  bool earlierVideo = false;
  if (writing && !OpenOutputs(player, options, &writer, &folder, &earlierVideo, log, &result.error)) return result;
  // A run that ends early says what it leaves, and takes away the folders
  // it made when it leaves nothing in them.
  auto endEarly = [&](const std::string& why) {
    writer.Abandon();
    RemoveMadeFolders(folder);
    result.error = why + (writing ? WhatIsOnDisk(options, folder, earlierVideo, writer.PngFramesOnDisk()) : "");
    return result;
  };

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
      std::string why;
      if (!writer.Add(frame, std::move(picture), &why)) return endEarly(why);
      ++result.framesWritten;
    }
    if (options.progressBar && (frame % 4 == 0 || frame + 1 == options.frames)) {
      bar.Update(frame + 1, ProgressNote(player.NextLine(), frames.WaitLeft(), stats.lastCostMs));
    }
  }
  bar.Finish();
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
    if (!writer.Finish(&why)) return endEarly(why);
    if (!RemoveRestOfEarlierRun(options, folder, &result.error)) return result;
  }
  result.filterFrames = frames.Stats().frames;
  result.ok = true;
  return result;
}

}  // namespace preview
