// Walking the flakes of a layer and the shown layers of a frame.
#ifndef SNOW_PLUGIN_FLAKE_WALK_H
#define SNOW_PLUGIN_FLAKE_WALK_H

#include <cstdint>

#include "plugin/filter_state.h"

// Visits the runs of flakes that make up the layer's flakeCount flakes:
// the first flakes of group 0's array, then of group 1's, and so on, each
// run the part of its group that counts. visit(group, flakes, count), count
// at least 1.
template <typename Visit>
void ForEachLayerGroupRun(SnowLayer& layer, Visit visit) {
  int32_t remaining = layer.flakeCount;
  for (int32_t g = 0; g < kGroupsPerLayer && remaining > 0; ++g) {
    Flake* flakes = layer.groupFlakes[g];
    const int32_t size = layer.groupSize[g];
    if (flakes == nullptr || size <= 0) break;  // every group holds a flake
    const int32_t count = size < remaining ? size : remaining;
    visit(g, flakes, count);
    remaining -= count;
  }
}

// Visits the layer's flakeCount flakes: group 0's flakes in array order,
// then group 1's, and so on. visit(group, index, flake).
template <typename Visit>
void ForEachLayerFlake(SnowLayer& layer, Visit visit) {
  ForEachLayerGroupRun(layer, [&](int32_t g, Flake* flakes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) visit(g, i, flakes[i]);
  });
}

// Visits the shown layers in ascending index, stopping once
// shownLayerCount of them have been visited. visit(layerIndex).
template <typename Visit>
void ForEachShownLayer(Visit visit) {
  const FilterState& s = *gState;
  int32_t visited = 0;
  for (int32_t k = 0; k < kLayerCount && visited < s.shownLayerCount; ++k) {
    if ((s.shownLayers & (1u << k)) == 0) continue;
    ++visited;
    visit(k);
  }
}

#endif
