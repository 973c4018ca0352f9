#include "tools/preview/filter_commands.h"

#include <array>
#include <cctype>

namespace preview {

namespace {

constexpr std::array<FilterCommandInfo, FilterCommandCount> kCommands = {{
    {CommandLoadFlakeImage, "LoadFlakeImage", "image name (text), slot 0-15"},
    {CommandSetLayerRegion, "SetLayerRegion",
     "layer 0-15, then nothing, or an opacity, or an image name (text) with optional x y and "
     "optional opacity"},
    {CommandAddFlakeGroup, "AddFlakeGroup", "layer 0-15, image slot 0-15, flake count, opacity, optional fromTop flag"},
    {CommandShowLayers, "ShowLayers", "pairs of layer 0-15 and shown (nonzero) or hidden (0)"},
    {CommandSetLayerClip, "SetLayerClip", "groups of five: layer 0-15, x, y, width, height"},
    {CommandBindMirrorSurface, "BindMirrorSurface", "nothing, or mirror surface id and mode 0-3"},
    {CommandStartSnow, "StartSnow", "no arguments"},
    {CommandTogglePause, "TogglePause", "optional restore flag"},
    {CommandStopSnow, "StopSnow", "no arguments"},
    {CommandSetWind, "SetWind", "nothing, or wind spread and fall speed"},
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
  if (number < 0 || number >= FilterCommandCount) return nullptr;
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
