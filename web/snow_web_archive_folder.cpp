// Where the open scene's engine looks up its images, as a folder of the
// scene folder the page opened: the pack section's first choice of where
// made flakes and records go, so that the scene finds them.
#include <emscripten/emscripten.h>

#include <filesystem>
#include <string>

#include "tools/preview/play/scene_player.h"
#include "web/snow_web_parts.h"

namespace fs = std::filesystem;

namespace {

std::string gArchiveFolder;

// The path without "." and ".." steps or a closing slash: "/scene/images"
// for "/scene/tests/../images/".
std::string Normal(const std::string& path) {
  std::string normal = fs::path(path).lexically_normal().generic_string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

extern "C" {

// The open scene's archive folder (ResolveArchiveFolder of the panel's
// scene, the one that plays) as a
// path under root, the opened folder in the module's file system: "" for
// root itself, "images" for root/images; null when no scene parses or the
// folder is outside root ("../art", an absolute path elsewhere).
EMSCRIPTEN_KEEPALIVE const char* snow_web_archive_folder(const char* root) {
  const preview::SceneTuning* tuning = snow_web::OpenTuning();
  if (tuning == nullptr) return nullptr;
  const std::string folder = Normal(preview::ResolveArchiveFolder(tuning->CurrentScene(), ""));
  const std::string top = Normal(root);
  if (folder == top) {
    gArchiveFolder.clear();
  } else if (folder.size() > top.size() + 1 && folder.compare(0, top.size(), top) == 0 && folder[top.size()] == '/') {
    gArchiveFolder = folder.substr(top.size() + 1);
  } else {
    return nullptr;
  }
  return gArchiveFolder.c_str();
}

}  // extern "C"
