/*
 * One full copy wipes the last frame's flakes, so it has to come before the updates that draw the
 * new ones.
 */
#include "bench/naive_frame.h"

#include "anim/flake_motion.h"
#include "plugin/filter_state.h"
#include "plugin/flake_walk.h"
#include "plugin/mmx_state.h"
#include "render/row_copiers.h"

namespace snowbench {

void NaiveFrame() {
  const FilterState& s = *gState;
  gRowCopier(s.overlayBits, 0, 0, s.width, s.height, s.screenBits, s.screenX, s.screenY,
             s.overlayPitch, s.screenPitch);
  // MMX shares its registers with x87 floating point, so its state is ended before later code
  // needs them.
  EndMmx();
  ForEachShownLayer([](int32_t k) {
    ForEachLayerFlake(gLayers[k], [&](int32_t g, int32_t i, Flake&) { UpdateFlake(k, g, i); });
  });
  gHost->PresentRect(s.overlayId, 0, 0, s.width, s.height, 0, 0, 0);
}

}  // namespace snowbench
