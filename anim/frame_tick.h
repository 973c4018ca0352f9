// The timed frame.
#ifndef SNOW_ANIM_FRAME_TICK_H
#define SNOW_ANIM_FRAME_TICK_H

#include <cstdint>

#include "snow/host_interface.h"

// The timer callback: runs a frame when one is due, at raised priority.
int32_t SNOW_CDECL OnTimer(int32_t ignored);
// Whether a timer call runs a frame at some time (the snow runs and is not
// paused), and the first time of the clock at which it does; OnTimer's own
// test, for a host that drives the clock (snow/native_frame_due.h).
bool NextTimerFrameDue(uint32_t* dueMs);

// Erases every shown flake's last image, moves and draws every flake,
// presents the whole overlay and records the frame's cost.
void RunFrame();

// What a frame does with the pixels. The engine's module always draws
// every frame. A native previewer that plays a scene up to a later frame
// (snow/native_frame_drawing.h) has the frames nobody sees move the flakes
// only: each moves, fades and respawns every flake with the same Random
// calls, and leaves the overlay as the restore pass of a drawn frame
// would, so that the next drawn frame gives the bytes of a run that drew
// them all (why, in RunFrame).
enum class FrameDrawing {
  Full,
  MovesOnly,
};
// Sets how the frames from now on treat the pixels.
void SetFrameDrawing(FrameDrawing drawing);

// What the frame tick remembers between frames, for a checkpoint of the
// filter (plugin/native_filter_snapshot.cpp): the frame drawing and whether
// the overlay is known to hold the screen surface's pixels.
struct FrameTickMemory {
  FrameDrawing drawing;
  bool overlayHoldsScreen;
};
FrameTickMemory SaveFrameTickMemory();
void RestoreFrameTickMemory(const FrameTickMemory& memory);

#endif
