#include "tools/preview/filter_commands.h"

#include <array>
#include <cctype>

namespace preview {

namespace {

constexpr std::array<FilterCommandInfo, kFilterCommandCount> kCommands = {{
    {0, "LoadFlakeImage", "image name (text), slot 0-15"},
    {1, "SetLayerRegion",
     "layer 0-15, then nothing, or an opacity, or an image name (text) with optional x y and "
     "optional opacity"},
    {2, "AddFlakeGroup", "layer 0-15, image slot 0-15, flake count, opacity, optional fromTop flag"},
    {3, "ShowLayers", "pairs of layer 0-15 and shown (nonzero) or hidden (0)"},
    {4, "SetLayerClip", "groups of five: layer 0-15, x, y, width, height"},
    {5, "BindMirrorSurface", "nothing, or mirror surface id and mode 0-3"},
    {6, "StartSnow", "no arguments"},
    {7, "TogglePause", "optional restore flag"},
    {8, "StopSnow", "no arguments"},
    {9, "SetWind", "nothing, or wind spread and fall speed"},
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
