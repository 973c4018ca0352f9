// Groups and layers added to a scene and taken out of it, for the panel:
// each the scene's text with the lines written where they belong, so that
// the model takes it as one edit (undone in one step) and every other byte
// stays as it is.
//
//   a group   an AddFlakeGroup line after the layer's last group, or, for a
//             layer with none, in the snow block just before StartSnow; its
//             image slot is the layer's last group's, else the first slot
//             loaded before StartSnow
//   a layer   the lowest layer no line names: a clip of the whole screen
//             ($screenWidth and $screenHeight), a group, and its ShowLayers
//             flag, before the ShowLayers before StartSnow (else before
//             StartSnow)
// Taking a group out takes its line alone (its layer keeps its clip);
// taking a layer out takes every line of it (groups, regions) and its
// clips and ShowLayers pairs from the lines that hold other layers' too.
// Neither takes the scene's last group before StartSnow, which needs one.
#ifndef SNOW_PREVIEW_TUNING_SCENE_STRUCTURE_H
#define SNOW_PREVIEW_TUNING_SCENE_STRUCTURE_H

#include <string>

#include "tools/preview/tuning/scene_tuning.h"

namespace preview {

// The new text and what changed, for a status ("added a group to layer 2,
// line 9"). Each function says why it cannot (no StartSnow, no image
// loaded, every layer used, no such line) and leaves out untouched.
struct StructureEdit {
  std::string text;
  std::string summary;
};

// A new group's count and opacity (the image's own alpha).
constexpr int32_t kAddedGroupCount = 100;
constexpr int32_t kAddedGroupOpacity = 256;

bool AddGroupText(const SceneTuning& tuning, int layer, StructureEdit* out, std::string* why);
// groupLine: an AddFlakeGroup line.
bool RemoveGroupText(const SceneTuning& tuning, int groupLine, StructureEdit* out, std::string* why);
bool AddLayerText(const SceneTuning& tuning, StructureEdit* out, std::string* why);
bool RemoveLayerText(const SceneTuning& tuning, int layer, StructureEdit* out, std::string* why);

}  // namespace preview

#endif
