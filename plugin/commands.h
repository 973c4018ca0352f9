// The script commands, in FilterCommand order. Each receives the first node
// of its list (the command number) and reads its own arguments from the
// node after it.
#ifndef SNOW_PLUGIN_COMMANDS_H
#define SNOW_PLUGIN_COMMANDS_H

#include <cstdint>

#include "snow/host_interface.h"

int32_t LoadFlakeImage(const ScriptArg* first);     // 0, layers/
int32_t SetLayerRegion(const ScriptArg* first);     // 1, layers/
int32_t AddFlakeGroup(const ScriptArg* first);      // 2, anim/
int32_t ShowLayers(const ScriptArg* first);         // 3, render/
int32_t SetLayerClip(const ScriptArg* first);       // 4, layers/
int32_t BindMirrorSurface(const ScriptArg* first);  // 5, render/
int32_t StartSnow(const ScriptArg* first);          // 6, plugin/
int32_t TogglePause(const ScriptArg* first);        // 7, plugin/
int32_t StopSnow(const ScriptArg* first);           // 8, plugin/
int32_t SetWind(const ScriptArg* first);            // 9, anim/

#endif
