#include "tools/preview/tuning/scene_files.h"

#include <filesystem>
#include <map>
#include <set>

#include "engine/archive_names.h"
#include "snow/host_interface.h"

namespace preview {

namespace {

// The image names that LoadFlakeImage and SetLayerRegion get, texts given
// through @variables followed to the values they hold at that line.
std::set<std::string> NamedImages(const Scene& scene) {
  std::set<std::string> names;
  std::map<std::string, std::string> strings;
  for (const Step& step : scene.steps) {
    if (const auto* set = std::get_if<SetVariableStep>(&step.body)) {
      if (set->kind == SceneArgKind::StringVar) strings[set->name] = set->text;
      continue;
    }
    const auto* command = std::get_if<CommandStep>(&step.body);
    if (command == nullptr || command->command.kind != SceneArgKind::Number) continue;
    const int32_t number = command->command.number;
    // LoadFlakeImage's name comes first; SetLayerRegion's after the layer.
    size_t at = 0;
    if (number == CommandLoadFlakeImage)
      at = 0;
    else if (number == CommandSetLayerRegion)
      at = 1;
    else
      continue;
    if (command->args.size() <= at) continue;
    const SceneArg& arg = command->args[at];
    std::string name;
    if (arg.kind == SceneArgKind::Text) name = arg.text;
    if (arg.kind == SceneArgKind::StringVar && strings.count(arg.text) != 0) name = strings[arg.text];
    // A name the engine refuses never becomes a path, so nothing to watch.
    std::string why;
    if (!name.empty() && vengine::IsSafeImageName(name.c_str(), &why)) names.insert(name);
  }
  return names;
}

}  // namespace

std::vector<std::string> SceneWatchedFiles(const Scene& scene, const std::string& scenePath,
                                           const std::string& archiveFolder) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths{scenePath};
  std::set<std::string> added{scenePath};
  auto add = [&](const std::string& path) {
    if (added.insert(path).second) paths.push_back(path);
  };
  for (const SceneImageUse& use : ImagesDrawnBy(scene)) add((fs::path(archiveFolder) / use.file).string());
  for (const std::string& name : NamedImages(scene)) {
    add((fs::path(archiveFolder) / (name + ".alpha")).string());
    add((fs::path(archiveFolder) / (name + ".png")).string());
  }
  return paths;
}

}  // namespace preview
