#include "tools/preview/studio/screenshot_names.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace preview {

namespace fs = std::filesystem;

std::string NextScreenshotPath(const std::string& folder, const std::string& stem) {
  for (int n = 1;; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "-shot-%04d.png", n);
    const fs::path path = fs::path(folder) / (stem + name);
    std::error_code ec;
    if (!fs::exists(path, ec)) return path.string();
  }
}

std::string ScreenshotStem(const std::string& scenePath) {
  const std::string stem = fs::path(scenePath).stem().string();
  return stem.empty() ? "scene" : stem;
}

}  // namespace preview
