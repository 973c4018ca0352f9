// The recipes (scenes/recipes/*.scene) as presets for the scene on hand:
// their snow taken over into it as one edit that can be undone and saved.
//
// A preset brings the recipe's wind, flake groups and clips (and the
// LoadFlakeImage lines for the images its groups use), adapted to the
// scene's screen: clips scaled from the recipe's screen to the scene's,
// flake counts scaled by the screens' areas so the snow is as dense; a
// recipe's image goes to the scene's slot that holds it already, else to a
// free slot. It replaces the scene's own SetWind, SetLayerClip,
// AddFlakeGroup and ShowLayers lines before the first StartSnow and goes
// in just before that StartSnow, showing the preset's layers and those of
// the scene's shown layers that have a region; everything else of the
// scene stays as it was.
#ifndef SNOW_PREVIEW_TUNING_SCENE_PRESETS_H
#define SNOW_PREVIEW_TUNING_SCENE_PRESETS_H

#include <string>
#include <vector>

#include "tools/preview/tuning/scene_tuning.h"

namespace preview {

struct PresetFile {
  std::string name;     // "blizzard"
  std::string path;
  std::string summary;  // the recipe's first comment line
};

// The *.scene files of the folder, by name.
std::vector<PresetFile> ListPresets(const std::string& folder);

// The scene's text with the recipe's snow in it; false with the reason
// (the recipe does not parse, or the scene has no StartSnow to put it
// before).
bool PresetSceneText(const SceneTuning& scene, const std::string& recipeText, const std::string& recipeName,
                     std::string* text, std::string* why);
// The same, applied to the model as one edit.
bool ApplyPreset(SceneTuning& scene, const std::string& recipeText, const std::string& recipeName,
                 std::string* why);

}  // namespace preview

#endif
