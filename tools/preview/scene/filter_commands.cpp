#include "tools/preview/scene/filter_commands.h"

#include <array>

namespace preview {

namespace {

// The words of SNOW_FILTER_COMMANDS, indexed by number.
#define SNOW_COMMAND_WORD(number, word) {Command##word, #word},
constexpr std::array<FilterCommandInfo, FilterCommandCount> kCommands = {{SNOW_FILTER_COMMANDS(SNOW_COMMAND_WORD)}};
#undef SNOW_COMMAND_WORD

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
