// The filter commands a scene sends, as the engine's script must send them
// (snow-preview --commands): one command a line, in order, with the frame
// and time it is sent at and every variable resolved, so that moving a
// tuned scene into the game is copying, not translating.
//
//   frame 0         0.000 s  FilterFunc 2 0 0 120 200  # AddFlakeGroup, line 7
//   # frame 0       0.000 s  wait 48 frames (2.016 s), to frame 48  # line 9
//   frame 48        2.016 s  FilterFunc 9 15 6  # SetWind, line 10
//
// A command line gives the command number and the arguments in the order
// FilterFunc reads them: numbers as numbers, texts quoted as in a scene,
// $number and &reference variables as their numbers and @text variables
// as their texts at that line, and a surface as <surface NAME>, for the
// id the game's script has for that surface. What the engine itself does
// between the commands (the waits, during which its timer runs the
// filter's frames, and its drawing) is a comment line starting with '#'.
// A frame is the number of frame intervals that the waits above have
// passed, each of kFrameIntervalMs, a wait in milliseconds rounded up to
// whole frames as a headless run plays it.
#ifndef SNOW_PREVIEW_SCENE_COMMAND_LISTING_H
#define SNOW_PREVIEW_SCENE_COMMAND_LISTING_H

#include <string>

#include "tools/preview/scene/scene.h"

namespace preview {

std::string ListFilterCommands(const Scene& scene);

}  // namespace preview

#endif
