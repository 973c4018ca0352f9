// Reading a command's script arguments. The list is walked only through
// the host's NextScriptArg.
#ifndef SNOW_PLUGIN_SCRIPT_ARGS_H
#define SNOW_PLUGIN_SCRIPT_ARGS_H

#include <cstdint>

#include "snow/host_interface.h"

// Argument classes reported by ArgClass.
constexpr int32_t kArgClassNone = -1;
constexpr int32_t kArgClassOther = 0;
constexpr int32_t kArgClassNumber = 1;
constexpr int32_t kArgClassText = 2;

const ScriptArg* NextArg(const ScriptArg* node);
int32_t ReadIntArg(const ScriptArg* node, int32_t* out);
int32_t ReadStringArg(const ScriptArg* node, const char** out);
int32_t CountArgs(const ScriptArg* node);
int32_t ArgClass(const ScriptArg* node);

// Reads a layer or slot number, which must lie in 0 to count - 1: FILTER_ERROR
// when the node is not a number or the number lies outside (negative
// numbers included).
int32_t ReadIndexArg(const ScriptArg* node, int32_t count, int32_t* out);

#endif
