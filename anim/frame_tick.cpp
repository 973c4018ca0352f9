#include "anim/frame_tick.h"

#include "anim/flake_motion.h"
#include "platform/platform.h"
#include "plugin/filter_state.h"
#include "plugin/flake_walk.h"
#include "render/flake_bands.h"
#include "render/restore_pass.h"

int32_t SNOW_CDECL OnTimer(int32_t) {
  if (gState == nullptr) return TIMER_DONE;
  FilterState& s = *gState;
  if (s.paused != 0 || s.overlayBits == nullptr) return TIMER_DONE;
  const uint32_t now = PlatformTimeMs();
  if (now < s.nextTickTime) return TIMER_DONE;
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
  gHost->PresentRect(s.overlayId, 0, 0, s.width, s.height, 0, 0, 0);
  s.lastFrameCost = static_cast<int32_t>(PlatformTimeMs() - start);
}
