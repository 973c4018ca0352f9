/*
 * Works out the path afresh on each call, and any failure comes back as an empty string.
 */
#include "tools/preview/window/panel_settings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace preview {

std::string PanelSettingsPath() {
  namespace fs = std::filesystem;
  fs::path folder;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Only an absolute XDG_CONFIG_HOME counts; a relative or empty one falls through to HOME.
  if (config != nullptr && *config == '/')
    folder = config;
  else if (home != nullptr && *home != '\0')
    folder = fs::path(home) / ".config";
  else
    return "";
  folder /= "snow-preview";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return "";
  return (folder / "imgui.ini").string();
}

}  // namespace preview
