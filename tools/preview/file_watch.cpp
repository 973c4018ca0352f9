#include "tools/preview/file_watch.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "engine/archive_names.h"
#include "snow/host_interface.h"

namespace preview {

bool FileIdentity::operator==(const FileIdentity& other) const {
  if (exists != other.exists) return false;
  if (!exists) return true;
  return device == other.device && inode == other.inode && size == other.size && mtimeNs == other.mtimeNs;
}

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return identity;
  identity.exists = true;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  identity.size = static_cast<int64_t>(info.st_size);
  identity.mtimeNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return identity;
}

FileWatch::FileWatch(std::chrono::milliseconds debounce) : debounce_(debounce) {}

void FileWatch::Watch(std::vector<std::string> paths) {
  paths_ = std::move(paths);
  Rebase();
}

void FileWatch::Rebase() {
  seen_.clear();
  for (const std::string& path : paths_) seen_.push_back(IdentityOf(path));
  latest_ = seen_;
  pending_ = false;
  changed_.clear();
}

bool FileWatch::Poll(Clock::time_point now) {
  if (now - lastLook_ < pollInterval) return false;
  lastLook_ = now;
  bool movedSinceLastLook = false;
  for (size_t i = 0; i < paths_.size(); ++i) {
    const FileIdentity identity = IdentityOf(paths_[i]);
    if (identity != latest_[i]) {
      latest_[i] = identity;
      movedSinceLastLook = true;
    }
  }
  if (movedSinceLastLook) {
    pending_ = true;
    lastChange_ = now;
  }
  if (!pending_ || now - lastChange_ < debounce_) return false;
  // Settled: report what differs from what was last taken as seen (a file
  // written and put back as it was is no change).
  pending_ = false;
  changed_.clear();
  for (size_t i = 0; i < paths_.size(); ++i)
    if (latest_[i] != seen_[i]) changed_.push_back(paths_[i]);
  seen_ = latest_;
  return !changed_.empty();
}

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
