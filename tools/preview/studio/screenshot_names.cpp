/*
 * Finds free numbered file names by counting up from 1 until a name is not taken; nothing is
 * created, so two calls before the file is written give the same name.
 */
#include "tools/preview/studio/screenshot_names.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace preview {

namespace fs = std::filesystem;

std::string NextScreenshotPath(const std::string& folder, const std::string& stem) {
  return NextNumberedPath(folder, stem + "-shot", "png");
}

std::string NextExportPath(const std::string& folder, const std::string& stem, const std::string& extension) {
  return NextNumberedPath(folder, stem + "-export", extension);
}

std::string NextNumberedPath(const std::string& folder, const std::string& stem, const std::string& extension) {
  for (int n = 1;; ++n) {
    char name[64];
    // Four digits at least: 7 gives "-0007." and 10000 gives "-10000.".
    std::snprintf(name, sizeof name, "-%04d.", n);
    const fs::path path = fs::path(folder) / (stem + name + extension);
    std::error_code ec;
    // An error while looking counts as not existing, which ends the search.
    if (!fs::exists(path, ec)) return path.string();
  }
}

std::string ScreenshotStem(const std::string& scenePath) {
  const std::string stem = fs::path(scenePath).stem().string();
  return stem.empty() ? "scene" : stem;
}

}  // namespace preview
