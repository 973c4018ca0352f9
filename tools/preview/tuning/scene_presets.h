// The recipes (scenes/recipes/*.scene) as presets for the scene on hand:
// their snow taken over into it as one edit that can be undone and saved.
//
// A preset is about the snow the recipe makes before its StartSnow, for
// the layers it makes it on, and nothing else of the scene (the rule, in
// full, in docs/decisions.md, "A preset"):
//   - its wind, when the recipe sets one: the scene's SetWind lines before
//     its first StartSnow are given it;
//   - for each layer the recipe gives groups or clips: the scene's
//     AddFlakeGroup lines of that layer (and its SetLayerClip clips, where
//     the recipe clips the layer itself) before StartSnow, matched with
//     the recipe's in order: each pair becomes the recipe's line, the
//     author's tokens kept where they give the same number, a scene line
//     left over goes, a recipe line left over is added;
//   - those layers shown, in the scene's ShowLayers before StartSnow;
//   - a LoadFlakeImage for each image of its groups, into the scene's slot
//     that loads that image already, else into a free one.
// Comments, variables, set lines, other layers, regions, image lines of the
// scene and everything from StartSnow on stay byte for byte. Clips are
// scaled from the recipe's screen to the scene's ($screenWidth and
// $screenHeight stay written so), counts by the screens' areas so that the
// snow is as dense. Added lines go in one block headed by a comment,
// before the first scene line the preset changes (and the comment lines
// just above it), else before StartSnow.
#ifndef SNOW_PREVIEW_TUNING_SCENE_PRESETS_H
#define SNOW_PREVIEW_TUNING_SCENE_PRESETS_H

#include <functional>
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

// The scene's text with the recipe's snow in it, what the preset did in a
// line for a status ("blizzard: 3 groups, counts scaled ×6.75 for
// 1920×1080"), and the images its groups load.
struct PresetText {
  std::string text;
  std::string summary;
  std::vector<std::string> imageNames;
};

// False with the reason: the recipe does not parse, the scene has no
// StartSnow to put it before, or no image slot is free for its images.
// recipeName is the recipe's file (its messages, its name as the stem).
bool PresetSceneText(const SceneTuning& scene, const std::string& recipeText, const std::string& recipeName,
                     PresetText* out, std::string* why);

// Where a preset's images come from and go.
struct PresetImageFolders {
  // The folder the recipe takes its images from, for the recipe as parsed
  // (its file name recipeName); empty: no images are copied.
  std::function<std::string(const Scene& recipe)> recipeFolder;
  std::string sceneFolder;  // the scene's archive folder
};

// The preset applied to the model as one edit, its images copied first
// (preset_images.h). On any refusal nothing has changed: neither the model
// nor the scene's folder. applied->summary tells the images too.
struct PresetApplied {
  std::string summary;
  std::vector<std::string> copiedFiles;
};
bool ApplyPreset(SceneTuning& scene, const std::string& recipeText, const std::string& recipeName,
                 const PresetImageFolders& images, PresetApplied* applied, std::string* why);
// The same, with no images copied.
bool ApplyPreset(SceneTuning& scene, const std::string& recipeText, const std::string& recipeName,
                 std::string* why);

}  // namespace preview

#endif
