// Finding a scene's tunable numbers in its text: each setting of the snow
// (a clip, a group, the wind, a wait, a drawing, the mirror's mode) with the
// token that holds each of its values, or the variable's set line that
// does, and where a value left out would be written.
#ifndef SNOW_PREVIEW_TUNING_TUNABLE_FINDER_H
#define SNOW_PREVIEW_TUNING_TUNABLE_FINDER_H

#include <string_view>
#include <vector>

#include "tools/preview/scene/scene.h"
#include "tools/preview/tuning/scene_tuning.h"

namespace preview {

// Fills the three lists (values and insertions in parallel) for the scene
// parsed from text.
void FindTunables(std::string_view text, const Scene& scene, std::vector<TunableSetting>* settings,
                  std::vector<TunableValue>* values, std::vector<TunableInsertion>* insertions);

}  // namespace preview

#endif
