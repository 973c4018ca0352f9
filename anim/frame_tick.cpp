#include "anim/frame_tick.h"

#include "anim/flake_motion.h"
#include "platform/platform.h"
#include "plugin/filter_state.h"
#include "plugin/flake_walk.h"
#include "render/flake_bands.h"
#include "render/restore_pass.h"
#include "render/screen_match.h"

namespace {

FrameDrawing gFrameDrawing = FrameDrawing::Full;
// Since frames began to move the flakes only, a restore pass has left the
// overlay holding exactly the screen surface's pixels.
bool gOverlayHoldsScreen = false;

// A frame that moves the flakes without drawing them. Between two frames
// that draw, the overlay differs from the screen surface only where the
// earlier one drew and where it already differed (pixels the frames never
// restore, such as the last images of a layer hidden since). Each restore
// pass copies the screen surface over every rectangle where a flake was
// last drawn, and a flake is drawn only inside the rectangle that the next
// pass restores, so the pixels a drawn frame leaves after its restore pass
// do not depend on whether the frames before it drew: outside the
// rectangles they are what the last restore left. Frames that only move
// therefore only need the restore passes, and not even those once a pass
// has left the overlay equal to the screen surface: the passes after it
// would copy the same pixels again. All this holds while the screen
// surface stays as it is, which the previewer ensures by moving the flakes
// only in the frames of a wait, never around a step of the scene.
void RunFrameMovingFlakes() {
  if (!gOverlayHoldsScreen) {
    RestoreFlakeRects();
    gOverlayHoldsScreen = OverlayHoldsScreen();
  }
  ForEachShownLayer(MoveLayerFlakes);
}

void RunFrameDrawingFlakes() {
  const FilterState& s = *gState;
  // Without a background (the host showed a surface without pixels) there
  // is nothing to restore from; the flakes are still moved and drawn.
  if (s.screenBits != nullptr) RestoreFlakeRects();
  // The update pass moves every flake; its drawing is gathered and done
  // band by band at the end (render/flake_bands).
  BeginFlakeBands();
  ForEachShownLayer([](int32_t k) {
    ForEachLayerFlake(gLayers[k], [&](int32_t g, int32_t i, Flake&) { UpdateFlake(k, g, i); });
  });
  FinishFlakeBands();
}

}  // namespace

bool NextTimerFrameDue(uint32_t* dueMs) {
  if (gState == nullptr) return false;
  const FilterState& s = *gState;
  if (s.paused != 0 || s.overlayBits == nullptr) return false;
  *dueMs = s.nextTickTime;
  return true;
}

int32_t SNOW_CDECL OnTimer(int32_t) {
  uint32_t due = 0;
  if (!NextTimerFrameDue(&due)) return TIMER_DONE;
  const uint32_t now = PlatformTimeMs();
  if (now < due) return TIMER_DONE;
  FilterState& s = *gState;
  s.nextTickTime = now + static_cast<uint32_t>(s.tickInterval);
  gSavedPriority = PlatformGetPriorityClass();
  PlatformSetPriorityClass(kHighPriorityClass);
  RunFrame();
  PlatformSetPriorityClass(gSavedPriority);
  return TIMER_DONE;
}

void RunFrame() {
  FilterState& s = *gState;
  const uint32_t start = PlatformTimeMs();
  // Without a background the flakes drawn are never erased, so every frame
  // leaves its trace and each must draw.
  if (gFrameDrawing == FrameDrawing::MovesOnly && s.screenBits != nullptr)
    RunFrameMovingFlakes();
  else
    RunFrameDrawingFlakes();
  gHost->PresentRect(s.overlayId, 0, 0, s.width, s.height, 0, 0, 0);
  s.lastFrameCost = static_cast<int32_t>(PlatformTimeMs() - start);
}

void SetFrameDrawing(FrameDrawing drawing) {
  // What was found of the overlay may no longer hold: steps may have run
  // since the last frame that only moved.
  if (drawing != gFrameDrawing) gOverlayHoldsScreen = false;
  gFrameDrawing = drawing;
}

FrameTickMemory SaveFrameTickMemory() { return FrameTickMemory{gFrameDrawing, gOverlayHoldsScreen}; }

void RestoreFrameTickMemory(const FrameTickMemory& memory) {
  gFrameDrawing = memory.drawing;
  gOverlayHoldsScreen = memory.overlayHoldsScreen;
}
