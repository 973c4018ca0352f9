// Firing the engine's timers at the engine's pace and telling when the
// filter has run a frame.
//
// The filter asks the engine for timer calls about every 15 ms (kTimerPeriod,
// snow/filter_timing.h); the emulated engine fires none on its own, so the
// pacer fires them, sleeping until a frame is due and then polling. The
// filter runs a frame from its timer callback when one is due, at most every
// kFrameIntervalMs, and presents the whole overlay once per frame. A timer
// call during which the filter presented therefore ran a frame (the callback
// presents nothing else).
#ifndef SNOW_PREVIEW_PLAY_FRAME_PACER_H
#define SNOW_PREVIEW_PLAY_FRAME_PACER_H

#include <chrono>
#include <cstdint>

#include "engine/engine.h"
#include "snow/filter_timing.h"

namespace preview {

using PacerClock = std::chrono::steady_clock;

struct FrameStats {
  uint64_t frames = 0;       // frames the filter has run
  double lastCostMs = 0;     // how long the timer call of the last frame took
  double averageCostMs = 0;  // a running average of that
  double maxCostMs = 0;
  bool sawFrame = false;
  PacerClock::time_point lastFrameEnd{};
  // When something other than a timer call last presented (a drawing hook
  // or a resume may run a frame early and so move the next one later).
  PacerClock::time_point lastOtherPresent{};
  // The surface of the filter's last PresentRect (-1: none yet).
  int32_t lastPresentedSurface = -1;
};

// Records the surface of the last PresentRect the engine has seen since its
// presents were last cleared.
void NotePresents(const vengine::Engine& engine, FrameStats* stats);

// To be called after scene steps have run: a drawing hook or a resume may
// have run a frame early, which moves the next one later than the last
// timer frame suggests, and a pause has presented the engine's screen.
void NoteStepsRan(const vengine::Engine& engine, FrameStats* stats);

// Whether the filter has handed the screen back while its timer stays
// registered, as a pause does: the engine shows one of its own surfaces
// (not one whose id the filter was given), and the filter's last present
// was of that surface. A screen switched by the engine alone does not look
// like this, since the filter has not presented it.
bool SnowLooksPaused(const vengine::Engine& engine, const FrameStats& stats);

// Fires the timers once; true when the filter ran a frame during the call.
bool FireTimersOnce(vengine::Engine& engine, FrameStats* stats);

// Fires the timers until the filter runs a frame, sleeping in between;
// false when no frame comes: no timer is registered, the snow looks paused
// (the timers are then fired once), or no frame came within a frame
// interval of the last one, plus the time that frames take and a margin.
// Each call that returns true stands for exactly one frame of the filter.
bool FireUntilFrame(vengine::Engine& engine, FrameStats* stats);

}  // namespace preview

#endif
