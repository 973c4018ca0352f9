// The script commands, one function for each entry of SNOW_FILTER_COMMANDS
// (snow/host_interface.h), named by its word. Each receives the first node
// of its list (the command number) and reads its own arguments from the
// node after it.
#ifndef SNOW_PLUGIN_COMMANDS_H
#define SNOW_PLUGIN_COMMANDS_H

#include <cstdint>

#include "snow/host_interface.h"

#define SNOW_DECLARE_COMMAND(number, word) int32_t word(const ScriptArg* first);
SNOW_FILTER_COMMANDS(SNOW_DECLARE_COMMAND)
#undef SNOW_DECLARE_COMMAND

#endif
