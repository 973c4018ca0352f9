#include "tools/preview/tuning/scene_files.h"

#include <filesystem>
#include <set>

#include "engine/archive_names.h"
#include "snow/host_interface.h"
#include "tools/preview/scene/scene_walk.h"

namespace preview {

namespace {

// The image names that LoadFlakeImage and SetLayerRegion get, texts given
// through @variables followed to the values they hold at that line.
std::set<std::string> NamedImages(const Scene& scene) {
  std::set<std::string> names;
  WalkCommands(scene, [&](const Step&, const CommandStep& command, int32_t number, const SceneVariables& variables) {
    // LoadFlakeImage's name comes first; SetLayerRegion's after the layer.
    const size_t at = number == CommandLoadFlakeImage ? 0 : number == CommandSetLayerRegion ? 1 : command.args.size();
    if (at >= command.args.size()) return;
    const std::string name = variables.Text(command.args[at]).value_or("");
    // A name the engine refuses never becomes a path, so nothing to watch.
    std::string why;
    if (!name.empty() && vengine::IsSafeImageName(name.c_str(), &why)) names.insert(name);
  });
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
