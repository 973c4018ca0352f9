// Playing a scene in a window (SDL2), in real time.
//
// The engine's timers fire every 15 ms of the preview clock, so the filter
// runs its frames at its own pace; a wait in the scene lasts its frames of
// 42 ms, or its milliseconds, on the same clock. Pausing stops that clock:
// no timer fires and no step runs until it goes on. The keys are listed in
// PreviewUsage().
#ifndef SNOW_PREVIEW_LIVE_WINDOW_H
#define SNOW_PREVIEW_LIVE_WINDOW_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/preview/preview_options.h"
#include "tools/preview/scene_player.h"

namespace preview {

struct LiveOptions {
  int scale = 1;
  std::string screenshotFolder = ".";
  std::vector<ScriptedKey> scriptedKeys;
  int64_t fromFrame = 0;  // --from-frame: the frame to start at
};

// Makes a player for the scene as it now stands on disk (not started); on a
// scene error returns null and writes the error to the log.
using PlayerFactory = std::function<std::unique_ptr<ScenePlayer>()>;

// What a live run leaves to report, over all reloads.
struct LiveOutcome {
  int commandErrors = 0;
  int warnings = 0;
  int stopSignal = 0;  // the signal that ended the run, or 0
};

// Plays until the user (or a scripted key) quits, or a stop signal comes.
// player is the first player, made by makePlayer and not started yet.
// Without a usable display it fails at once (kExitRunFailure) and says so.
int RunLiveWindow(std::unique_ptr<ScenePlayer> player, const PlayerFactory& makePlayer,
                  const LiveOptions& options, std::ostream& log, LiveOutcome* outcome);

// The first file name "STEM-shot-NNNN.png" in folder that does not exist.
std::string NextScreenshotPath(const std::string& folder, const std::string& stem);

}  // namespace preview

#endif
