// The presets of the page: the recipes (scenes/recipes/, built into the
// module's file system under /presets), each taken over into the open
// scene by the tuning room's ApplyPreset as one edit, the rest of the
// scene kept, as the window's Presets menu does.
//
// The module does not copy a recipe's images into the author's folder (it
// has no copy of them): a preset whose groups load an image that the
// scene's archive folder lacks is refused with the image's name.
#include <emscripten/emscripten.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/play/scene_player.h"
#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/tuning/scene_presets.h"
#include "web/json_object.h"
#include "web/snow_web_parts.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPresetsFolder = "/presets";

std::string gPresets;  // the last list handed to the page
std::string gSaid;     // what the last preset applied did

// The images of the preset that the scene's archive folder has in neither
// form the engine reads, by name.
std::string MissingImages(const std::vector<std::string>& names, const std::string& folder) {
  std::string missing;
  std::error_code ec;
  for (const std::string& name : names) {
    if (fs::exists(fs::path(folder) / (name + ".alpha"), ec) || fs::exists(fs::path(folder) / (name + ".png"), ec))
      continue;
    missing += (missing.empty() ? "" : ", ") + name;
  }
  return missing;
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

// Applies the preset named to the open scene's model as one edit; 1, or 0
// with the reason in snow_web_tuning_answer(). snow_web_preset_said() then
// tells what it did.
EMSCRIPTEN_KEEPALIVE int snow_web_preset_apply(const char* name) {
  gSaid.clear();
  preview::SceneTuning* tuning = snow_web::OpenTuning();
  if (tuning == nullptr) {
    snow_web::TuningAnswer("preset not applied: no scene is open");
    return 0;
  }
  const std::string path = std::string(kPresetsFolder) + "/" + name + ".scene";
  std::string why;
  const std::optional<std::string> recipe = preview::ReadSceneText(path, &why);
  preview::PresetText preset;
  if (!recipe || !preview::PresetSceneText(*tuning, *recipe, path, &preset, &why)) {
    snow_web::TuningAnswer("preset not applied: " + why);
    return 0;
  }
  const std::string folder = preview::ResolveArchiveFolder(tuning->CurrentScene(), "");
  const std::string missing = MissingImages(preset.imageNames, folder);
  if (!missing.empty()) {
    snow_web::TuningAnswer("preset not applied: the scene's archive folder (" + folder + ") has no " + missing +
                           "; put the preset's images there first");
    return 0;
  }
  if (!preview::ApplyPreset(*tuning, *recipe, path, &why)) {
    snow_web::TuningAnswer("preset not applied: " + why);
    return 0;
  }
  gSaid = "preset " + preset.summary + " (undo takes it back)";
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* snow_web_preset_said() { return gSaid.c_str(); }

}  // extern "C"
