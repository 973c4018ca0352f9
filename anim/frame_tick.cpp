#include "anim/frame_tick.h"

#include "anim/flake_motion.h"
#include "anim/flake_walk.h"
#include "platform/platform.h"
#include "plugin/filter_state.h"
#include "plugin/mmx_state.h"
#include "render/row_copiers.h"

namespace {

// Copies the screen surface over the rectangle where the flake was last
// drawn, cut to the screen and widened to the 8-pixel grid.
void RestoreFlakeRect(const Flake& f, const FlakeImage& image) {
  const FilterState& s = *gState;
  int64_t left = f.prevX, top = f.prevY, w = image.width, h = image.height;
  if (left < 0) {
    w += left;
    if (w <= 0) return;
    left = 0;
  }
  if (top < 0) {
    h += top;
    if (h <= 0) return;
    top = 0;
  }
  if (left + w > s.width) {
    w = s.width - left;
    if (w <= 0) return;
  }
  if (top + h > s.height) {
    h = s.height - top;
    if (h <= 0) return;
  }
  const int32_t x0 = WidenLeft(static_cast<int32_t>(left));
  const int32_t w8 = WidenWidth(static_cast<int32_t>(left), static_cast<int32_t>(w));
  const int32_t srcX = static_cast<int32_t>(static_cast<uint32_t>(s.screenX) + static_cast<uint32_t>(x0));
  const int32_t srcY = static_cast<int32_t>(static_cast<uint32_t>(s.screenY) + static_cast<uint32_t>(top));
  gRowCopier(s.overlayBits, x0, static_cast<int32_t>(top), w8, static_cast<int32_t>(h), s.screenBits, srcX,
             srcY, s.overlayPitch, s.screenPitch);
}

}  // namespace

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
  if (s.screenBits != nullptr) {
    ForEachShownLayer([](int32_t k) {
      SnowLayer& layer = gLayers[k];
      ForEachLayerFlake(layer, [&](int32_t g, int32_t, Flake& f) {
        RestoreFlakeRect(f, gFlakeImages[layer.groupImage[g] & (kFlakeImageSlots - 1)]);
      });
    });
    EndMmx();
  }
  ForEachShownLayer([](int32_t k) {
    ForEachLayerFlake(gLayers[k], [&](int32_t g, int32_t i, Flake&) { UpdateFlake(k, g, i); });
  });
  gHost->PresentRect(s.overlayId, 0, 0, s.width, s.height, 0, 0, 0);
  s.lastFrameCost = static_cast<int32_t>(PlatformTimeMs() - start);
}
