#include "render/redraw.h"

#include "anim/frame_tick.h"
#include "platform/platform.h"
#include "plugin/arithmetic.h"
#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/flake_walk.h"
#include "plugin/mmx_state.h"
#include "plugin/script_args.h"
#include "render/draw_flake.h"
#include "render/row_copiers.h"

void RedrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t refresh) {
  FilterState& s = *gState;
  if (s.paused != 0 || s.overlayBits == nullptr) return;
  gSavedPriority = PlatformGetPriorityClass();
  PlatformSetPriorityClass(kHighPriorityClass);
  if (refresh != 0) {
    const int32_t x8 = WidenLeft(x);
    width = WidenWidth(x, width);
    x = x8;
    // Without a background there is nothing to refresh from; the flakes
    // are redrawn all the same. The flakes redrawn next read the refreshed
    // rows, so the copy goes through the cached copier.
    if (s.screenBits != nullptr) {
      gCachedRowCopier(s.overlayBits, x, y, width, height, s.screenBits, Wrap(static_cast<int64_t>(s.screenX) + x),
                       Wrap(static_cast<int64_t>(s.screenY) + y), s.overlayPitch, s.screenPitch);
      EndMmx();
    }
  }
  const uint32_t now = PlatformTimeMs();
  const uint32_t expectedEnd = now + static_cast<uint32_t>(s.lastFrameCost);
  if (expectedEnd >= s.nextTickTime) {
    s.nextTickTime = expectedEnd + static_cast<uint32_t>(s.tickInterval);
    RunFrame();
  } else {
    PlatformRect area;
    PlatformSetRect(&area, x, y, Wrap(static_cast<int64_t>(x) + width),
                    Wrap(static_cast<int64_t>(y) + height));
    ForEachShownLayer([&](int32_t k) {
      SnowLayer& layer = gLayers[k];
      if (layer.flakeCount == 0) return;
      PlatformRect clip, r;
      PlatformSetRect(&clip, layer.clipLeft, layer.clipTop, layer.clipRight, layer.clipBottom);
      const bool meets = PlatformIntersectRect(&r, &clip, &area);
      if (!meets) return;
      ForEachLayerFlake(layer, [&](int32_t g, int32_t, Flake& f) {
        if (f.delay != 0) return;
        const FlakeImage& image = GroupImage(layer, g);
        DrawFlake(k, g, f.prevX, f.prevY, image.width, image.height, r.left, r.top, r.right,
                  r.bottom, f.opacity);
      });
    });
    gHost->PresentRect(s.overlayId, x, y, width, height, x, y, 0);
  }
  PlatformSetPriorityClass(gSavedPriority);
}

int32_t ShowLayers(const ScriptArg* first) {
  FilterState& s = *gState;
  if (s.totalFlakes == 0) return FILTER_ERROR;
  PlatformRect changed;
  PlatformSetRect(&changed, 0, 0, 0, 0);
  const ScriptArg* node = NextArg(first);
  while (node != nullptr) {
    int32_t layerIndex = 0, on = 0;
    if (ReadIntArg(node, &layerIndex) != FILTER_OK) return FILTER_ERROR;
    node = NextArg(node);
    if (ReadIntArg(node, &on) != FILTER_OK) return FILTER_ERROR;
    // Not ReadIndexArg: the whole pair is read before the layer is checked,
    // so the host resolves the flag's variable even for a bad layer.
    if (static_cast<uint32_t>(layerIndex) >= static_cast<uint32_t>(kLayerCount)) return FILTER_ERROR;
    const uint32_t bit = 1u << layerIndex;
    const bool wasShown = (s.shownLayers & bit) != 0;
    if ((on != 0) != wasShown) {
      if (on != 0) {
        s.shownLayers |= bit;
        s.shownLayerCount += 1;
      } else {
        s.shownLayers &= ~bit;
        s.shownLayerCount -= 1;
      }
      const SnowLayer& layer = gLayers[layerIndex];
      PlatformRect region;
      PlatformSetRect(&region, layer.regionX, layer.regionY,
                      Wrap(static_cast<int64_t>(layer.regionX) + layer.regionWidth),
                      Wrap(static_cast<int64_t>(layer.regionY) + layer.regionHeight));
      PlatformUnionRect(&changed, &changed, &region);
    }
    node = NextArg(node);
  }
  RedrawRect(changed.left, changed.top,
             Wrap(static_cast<int64_t>(changed.right) - changed.left),
             Wrap(static_cast<int64_t>(changed.bottom) - changed.top), 1);
  return FILTER_OK;
}
