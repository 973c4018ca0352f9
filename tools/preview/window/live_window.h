// The studio in a window (SDL2, OpenGL, Dear ImGui): the picture fitted to
// the window, the tuning panel and the outlines over the picture, the
// keys of the studio's key table, and the window's title. What is played
// and how it is tuned is the studio's (tools/preview/studio/studio.h).
#ifndef SNOW_PREVIEW_WINDOW_LIVE_WINDOW_H
#define SNOW_PREVIEW_WINDOW_LIVE_WINDOW_H

#include <ostream>
#include <vector>

#include "tools/preview/studio/key_table.h"
#include "tools/preview/studio/studio.h"

namespace preview {

struct WindowOptions {
  double scale = 1;  // as asked for; the window shows less when the display is smaller
  std::vector<ScriptedKey> scriptedKeys;
};

// How a window's run ended.
struct WindowEnd {
  bool ok = false;     // false: no window could be opened, or the scene stopped playing
  int stopSignal = 0;  // the signal that ended the run, or 0
};

// Shows the studio, which plays a scene already (Studio::Open), until the
// user (or a scripted key) quits or a stop signal comes. Without a usable
// display it fails at once and says so.
WindowEnd RunLiveWindow(Studio& studio, const WindowOptions& options, std::ostream& log);

}  // namespace preview

#endif
