// The filter's commands (FilterCommand), with the names a scene uses for
// them.
#ifndef SNOW_PREVIEW_SCENE_FILTER_COMMANDS_H
#define SNOW_PREVIEW_SCENE_FILTER_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "snow/host_interface.h"

namespace preview {

struct FilterCommandInfo {
  int32_t number;
  std::string_view name;
};

// Null for a number outside the commands (the filter does nothing for those).
const FilterCommandInfo* FilterCommandByNumber(int32_t number);
// Exact, case-sensitive match.
const FilterCommandInfo* FilterCommandByName(std::string_view name);

}  // namespace preview

#endif
