#include "tools/preview/filter_commands.h"

#include <array>
#include <cctype>

namespace preview {

namespace {

constexpr std::array<FilterCommandInfo, kFilterCommandCount> kCommands = {{
    {kLoadFlakeImage, "LoadFlakeImage"},
    {kSetLayerRegion, "SetLayerRegion"},
    {kAddFlakeGroup, "AddFlakeGroup"},
    {kShowLayers, "ShowLayers"},
    {kSetLayerClip, "SetLayerClip"},
    {kBindMirrorSurface, "BindMirrorSurface"},
    {kStartSnow, "StartSnow"},
    {kTogglePause, "TogglePause"},
    {kStopSnow, "StopSnow"},
    {kSetWind, "SetWind"},
}};

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (std::tolower(ca) != std::tolower(cb)) return false;
  }
  return true;
}

}  // namespace

const FilterCommandInfo* FilterCommandByNumber(int32_t number) {
  if (number < 0 || number >= kFilterCommandCount) return nullptr;
  return &kCommands[static_cast<size_t>(number)];
}

const FilterCommandInfo* FilterCommandByName(std::string_view name) {
  for (const auto& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

const FilterCommandInfo* FilterCommandByNameIgnoringCase(std::string_view name) {
  for (const auto& command : kCommands)
    if (EqualIgnoringCase(command.name, name)) return &command;
  return nullptr;
}

}  // namespace preview
