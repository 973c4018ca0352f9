// Playing a scene without a window: a fixed number of frames, each written
// as a PNG and as a frame of an animated GIF.
//
// Time is driven so that a run gives the same frames every time for the
// same scene and seed: the steps between two waits run at once, and each
// output frame is one frame of the filter (the engine's timers are fired
// until the filter has presented one). While no snow runs, or while it is
// paused, an output frame is the display as it stands.
//
// When the player drives the filter's clock (a native module), the clock
// moves on only while the run looks for the next frame, so a run costs
// only its computing. Otherwise the run is paced to real time.
#ifndef SNOW_PREVIEW_OUTPUT_HEADLESS_RUN_H
#define SNOW_PREVIEW_OUTPUT_HEADLESS_RUN_H

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/preview/output/export_settings.h"
#include "tools/preview/output/frame_writer.h"
#include "tools/preview/play/scene_player.h"

namespace preview {

struct HeadlessOptions {
  // Frames played first and not written (--from-frame); frames come after.
  int64_t skipFrames = 0;
  int64_t frames = 1;
  std::string outFolder;  // empty: nothing is written
  bool writePngFrames = true;
  bool writeGif = true;
  ExportSettings exports;  // the GIF and video, as the author asks for them
  // Replace the frames and run.gif of an earlier run in outFolder, and an
  // earlier export; without it such a folder or file is refused.
  bool overwrite = false;
  bool progressBar = false;
  int writerThreads = 1;
  // Nobody looks at the frames (--check): all but the last are run as
  // unseen frames (FrameStepper::RunUnseenFrame), which changes no
  // result, only the time. The frames skipped first always are.
  bool picturesUnseen = false;
  // Set by another thread to end the run early, as a stop signal does
  // (a window quitting during its export); null: only the signals.
  const std::atomic<bool>* cancel = nullptr;
};

struct HeadlessResult {
  bool ok = false;     // false: an output file could not be written
  std::string error;
  int stopSignal = 0;  // the signal that ended the run early, or 0
  int64_t framesWritten = 0;  // frames the run made and handed to be written
  int64_t framesExported = 0; // of them, the frames handed to the exports
  int exportWidth = 0;        // the size of the exports' pictures
  int exportHeight = 0;
  uint64_t filterFrames = 0;  // frames that the filter ran
};

// What a run found in, and did to, its output folder before the first
// frame.
struct OutFolderState {
  // The frames and run.gif of an earlier run there (only with overwrite):
  // they stay until the new run is complete, and go then.
  std::vector<std::string> earlierRun;
  // The folders this run made, outermost first: a run that fails before
  // it has written anything removes them again.
  std::vector<std::string> made;
};

// Makes the output folder, or checks the one there: it must be a folder we
// may write into, and it must hold no frames (frame-N.png) or run.gif of an
// earlier run unless overwrite is set. Nothing in the folder is removed
// here but the tools' own temporary files left by writers that are gone
// (said in note).
bool PrepareOutFolder(const std::string& folder, bool overwrite, OutFolderState* state, std::string* note,
                      std::string* error);

// Checks that an export (option: "--gif" or "--video", for messages) may
// be written at path: its folder takes new files, and what is there is a
// regular file (a folder, device or symbolic link is never replaced), which
// only overwrite allows replacing; earlier is set when there is one.
// Leftover temporary files of this file from writers that are gone are
// removed, and said in note.
bool PrepareExportPath(const std::string& option, const std::string& path, bool overwrite, bool* earlier,
                       std::string* note, std::string* error);

HeadlessResult RunHeadless(ScenePlayer& player, const HeadlessOptions& options, std::ostream& log);

// Exports frames first + 1 to first + count of the player's scene (the
// frames before them played unseen), as a headless run with no --out
// does: what a range chosen in the window exports. The player must be
// new, not yet stepped.
// cancel (may be null) ends it early when set, leaving no file.
HeadlessResult ExportFrameRange(ScenePlayer& player, int64_t first, int64_t count, const ExportSettings& exports,
                                bool overwrite, std::ostream& log, const std::atomic<bool>* cancel = nullptr);

}  // namespace preview

#endif
