// Where the live window keeps Dear ImGui's settings (the panel's place and
// size, so that a panel moved off the picture stays there): imgui.ini in
// the user's config folder, $XDG_CONFIG_HOME/snow-preview or else
// ~/.config/snow-preview.
#ifndef SNOW_PREVIEW_WINDOW_PANEL_SETTINGS_H
#define SNOW_PREVIEW_WINDOW_PANEL_SETTINGS_H

#include <string>

namespace preview {

// The file's path, its folder made; empty (keep nothing) when there is no
// config folder or it cannot be made.
std::string PanelSettingsPath();

}  // namespace preview

#endif
