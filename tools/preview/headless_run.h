// Playing a scene without a window: a fixed number of frames, each written
// as a PNG and as a frame of an animated GIF.
//
// Time is driven so that a run gives the same frames every time for the
// same scene and seed: the steps between two waits run at once, and each
// output frame is one frame of the filter (the engine's timers are fired
// until the filter has presented one). While no snow runs, or while it is
// paused, an output frame is the display as it stands.
#ifndef SNOW_PREVIEW_HEADLESS_RUN_H
#define SNOW_PREVIEW_HEADLESS_RUN_H

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/preview/scene_player.h"

namespace preview {

struct HeadlessOptions {
  int64_t frames = 1;
  std::string outFolder;  // empty: nothing is written
  bool writePngFrames = true;
  bool writeGif = true;
  bool progressBar = false;
};

struct HeadlessResult {
  bool ok = false;     // false: an output file could not be written
  std::string error;
  int64_t framesWritten = 0;
  uint64_t filterFrames = 0;  // frames that the filter ran
};

// "frame-0001.png" for index 0.
std::string FrameFileName(int64_t index);

HeadlessResult RunHeadless(ScenePlayer& player, const HeadlessOptions& options, std::ostream& log);

}  // namespace preview

#endif
