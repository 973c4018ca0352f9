// The ten commands of the filter, by number, with the names a scene uses
// for them.
#ifndef SNOW_PREVIEW_FILTER_COMMANDS_H
#define SNOW_PREVIEW_FILTER_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace preview {

struct FilterCommandInfo {
  int32_t number;
  std::string_view name;
};

// The command numbers, as the first value of a command's argument list.
enum FilterCommandNumber : int32_t {
  kLoadFlakeImage = 0,
  kSetLayerRegion = 1,
  kAddFlakeGroup = 2,
  kShowLayers = 3,
  kSetLayerClip = 4,
  kBindMirrorSurface = 5,
  kStartSnow = 6,
  kTogglePause = 7,
  kStopSnow = 8,
  kSetWind = 9,
};

constexpr int32_t kFilterCommandCount = 10;

// Null for a number outside 0 to 9 (the filter does nothing for those).
const FilterCommandInfo* FilterCommandByNumber(int32_t number);
// Exact, case-sensitive match.
const FilterCommandInfo* FilterCommandByName(std::string_view name);
// A command whose name matches when case is ignored; for "did you mean".
const FilterCommandInfo* FilterCommandByNameIgnoringCase(std::string_view name);

}  // namespace preview

#endif
