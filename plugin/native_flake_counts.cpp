// The native module's flake counts for a previewer (snow/native_flake_counts.h).
// Only reads the layer's flakes: no field changes, no Random call.
#include "snow/native_flake_counts.h"

#include "plugin/filter_state.h"
#include "plugin/flake_walk.h"

extern "C" __attribute__((visibility("default"))) int32_t SnowCountLayerFlakes(uint32_t layer, uint32_t* falling,
                                                                               uint32_t* waiting) {
  if (gState == nullptr || layer >= static_cast<uint32_t>(kLayerCount) || falling == nullptr || waiting == nullptr)
    return -1;
  uint32_t delayed = 0;
  uint32_t all = 0;
  ForEachLayerFlake(gLayers[layer], [&](int32_t, int32_t, const Flake& flake) {
    ++all;
    if (flake.delay != 0) ++delayed;
  });
  *falling = all - delayed;
  *waiting = delayed;
  return 0;
}
