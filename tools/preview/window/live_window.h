// Playing a scene in a window (SDL2, OpenGL, Dear ImGui), in real time, and
// tuning it there.
//
// The window plays the frames a headless run would give, one every 42 ms
// of real time: the filter's clock is driven by the previewer, so frame N
// is the same picture however it is reached. That is what lets the window
// jump to any frame, or show a changed value at the frame on display: the
// scene is played again from line 1 up to that frame (a replay). The keys
// are listed in PreviewUsage().
#ifndef SNOW_PREVIEW_WINDOW_LIVE_WINDOW_H
#define SNOW_PREVIEW_WINDOW_LIVE_WINDOW_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/preview/preview_options.h"
#include "tools/preview/play/scene_replay.h"

namespace preview {

struct LiveOptions {
  double scale = 1;  // as asked for; the window shows less when the display is smaller
  std::string screenshotFolder = ".";
  std::vector<ScriptedKey> scriptedKeys;
  int64_t fromFrame = 0;      // --from-frame: the first frame shown (0 and 1: the first)
  std::string presetsFolder;  // the recipes offered as presets (empty: none)
};

// How a scene is played: the module, the archive folder and seed for it,
// and its drawn pictures read. False with the error (a picture cannot be
// read).
using PlaySetupMaker = std::function<bool(const Scene& scene, PlaySetup* setup, std::string* error)>;

// What a live run leaves to report, over all reloads.
struct LiveOutcome {
  int commandErrors = 0;
  int warnings = 0;
  int stopSignal = 0;  // the signal that ended the run, or 0
};

// Plays the scene file until the user (or a scripted key) quits, or a stop
// signal comes. The file must hold a sound scene when the window opens;
// later a broken edit on disk keeps the last sound one playing. Without a
// usable display it fails at once (kExitRunFailure) and says so.
int RunLiveWindow(const std::string& scenePath, const PlaySetupMaker& makeSetup, const LiveOptions& options,
                  std::ostream& log, LiveOutcome* outcome);

// The first file name "STEM-shot-NNNN.png" in folder that does not exist.
// Window shots (the window as drawn, panel and all) take the stem
// "STEM-window".
std::string NextScreenshotPath(const std::string& folder, const std::string& stem);

}  // namespace preview

#endif
