// The presets of the page: the recipes (scenes/recipes/, built into the
// module's file system under /presets), each taken over into the open
// scene by the tuning room's ApplyPreset as one edit, the rest of the
// scene kept, as the window's Presets menu does, the recipe's images
// copied into the module's copy of the scene's archive folder first.
//
// The page writes the images into the author's folder before the preset is
// applied (a failed write then leaves no edit), so it asks first which
// files the preset adds (snow_web_preset_images): the same plan, with the
// same refusals, that ApplyPreset makes again when it copies them.
#include <emscripten/emscripten.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/preview/play/scene_player.h"
#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/tuning/preset_images.h"
#include "tools/preview/tuning/scene_presets.h"
#include "web/json_object.h"
#include "web/snow_web_parts.h"
#include "web/snow_web_preset_images.h"

namespace {

constexpr const char* kPresetsFolder = "/presets";

std::string gPresets;  // the last list handed to the page
std::string gSaid;     // what the last preset applied did
std::string gAdded;    // the files the last preset asked about adds

// The recipe of the preset named, read, and where its images come from
// and go, as the window's preset takes them (Studio::ApplyPresetFile),
// its images made; false with the refusal in snow_web_tuning_answer().
struct Recipe {
  std::string path;
  std::string text;
  preview::PresetImageFolders images;
};
bool ReadRecipe(const preview::SceneTuning& tuning, const char* name, Recipe* recipe) {
  recipe->path = std::string(kPresetsFolder) + "/" + name + ".scene";
  std::string why;
  const std::optional<std::string> text = preview::ReadSceneText(recipe->path, &why);
  if (!text) {
    snow_web::TuningAnswer("preset not applied: " + why);
    return false;
  }
  recipe->text = *text;
  recipe->images.recipeFolder = [](const preview::Scene& recipeScene) {
    return preview::ResolveArchiveFolder(recipeScene, "");
  };
  recipe->images.sceneFolder = preview::ResolveArchiveFolder(tuning.CurrentScene(), "");
  const preview::ParseOutcome parsed = preview::ParseScene(recipe->text, recipe->path);
  if (parsed.scene && !snow_web::MakeRecipeImages(recipe->images.recipeFolder(*parsed.scene), &why)) {
    snow_web::TuningAnswer("preset not applied: " + why);
    return false;
  }
  return true;
}

preview::SceneTuning* TuningOrSay() {
  preview::SceneTuning* tuning = snow_web::OpenTuning();
  if (tuning == nullptr) snow_web::TuningAnswer("preset not applied: no scene is open");
  return tuning;
}

}  // namespace

extern "C" {

// The presets as JSON: [{"name", "summary"}], by name.
EMSCRIPTEN_KEEPALIVE const char* snow_web_presets() {
  gPresets = "[";
  for (const preview::PresetFile& preset : preview::ListPresets(kPresetsFolder)) {
    if (gPresets.size() > 1) gPresets += ',';
    snow_web::JsonObject object(&gPresets);
    object.Text("name", preset.name);
    object.Text("summary", preset.summary);
  }
  gPresets += ']';
  return gPresets.c_str();
}

// The files the preset named would add to the scene's archive folder, as
// JSON [{"from", "to"}] (module paths: the recipe's image, its place in
// the scene's folder); null, with the refusal in snow_web_tuning_answer(),
// when the preset would refuse. Nothing is written.
EMSCRIPTEN_KEEPALIVE const char* snow_web_preset_images(const char* name) {
  preview::SceneTuning* tuning = TuningOrSay();
  Recipe recipe;
  if (tuning == nullptr || !ReadRecipe(*tuning, name, &recipe)) return nullptr;
  std::string why;
  preview::PresetText preset;
  if (!preview::PresetSceneText(*tuning, recipe.text, recipe.path, &preset, &why)) {
    snow_web::TuningAnswer("preset not applied: " + why);
    return nullptr;
  }
  preview::PresetImagePlan plan;
  const preview::ParseOutcome parsed = preview::ParseScene(recipe.text, recipe.path);
  if (!preset.imageNames.empty() &&
      !preview::PlanPresetImages(preset.imageNames, recipe.images.recipeFolder(*parsed.scene),
                                 recipe.images.sceneFolder, &plan, &why)) {
    snow_web::TuningAnswer("preset not applied: " + why);
    return nullptr;
  }
  gAdded = "[";
  for (const preview::PresetImagePlan::Copy& copy : plan.copies) {
    if (gAdded.size() > 1) gAdded += ',';
    snow_web::JsonObject object(&gAdded);
    object.Text("from", copy.from);
    object.Text("to", copy.to);
  }
  gAdded += ']';
  return gAdded.c_str();
}

// Applies the preset named to the open scene's model as one edit, its
// images copied into the scene's archive folder first; 1, or 0 with the
// reason in snow_web_tuning_answer(). snow_web_preset_said() then tells
// what it did.
EMSCRIPTEN_KEEPALIVE int snow_web_preset_apply(const char* name) {
  gSaid.clear();
  preview::SceneTuning* tuning = TuningOrSay();
  Recipe recipe;
  if (tuning == nullptr || !ReadRecipe(*tuning, name, &recipe)) return 0;
  std::string why;
  preview::PresetApplied applied;
  if (!preview::ApplyPreset(*tuning, recipe.text, recipe.path, recipe.images, &applied, &why)) {
    snow_web::TuningAnswer("preset not applied: " + why);
    return 0;
  }
  gSaid = "preset " + applied.summary + " (undo takes it back)";
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* snow_web_preset_said() { return gSaid.c_str(); }

}  // extern "C"
