#include "tools/preview/scene/filter_commands.h"

#include <array>

namespace preview {

namespace {

constexpr std::array<FilterCommandInfo, FilterCommandCount> kCommands = {{
    {CommandLoadFlakeImage, "LoadFlakeImage"},
    {CommandSetLayerRegion, "SetLayerRegion"},
    {CommandAddFlakeGroup, "AddFlakeGroup"},
    {CommandShowLayers, "ShowLayers"},
    {CommandSetLayerClip, "SetLayerClip"},
    {CommandBindMirrorSurface, "BindMirrorSurface"},
    {CommandStartSnow, "StartSnow"},
    {CommandTogglePause, "TogglePause"},
    {CommandStopSnow, "StopSnow"},
    {CommandSetWind, "SetWind"},
}};

}  // namespace

const FilterCommandInfo* FilterCommandByNumber(int32_t number) {
  if (number < 0 || number >= FilterCommandCount) return nullptr;
  return &kCommands[static_cast<size_t>(number)];
}

const FilterCommandInfo* FilterCommandByName(std::string_view name) {
  for (const auto& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

}  // namespace preview
