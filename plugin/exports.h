// The module's four exports.
#ifndef SNOW_PLUGIN_EXPORTS_H
#define SNOW_PLUGIN_EXPORTS_H

#include <cstdint>

#include "plugin/compiler.h"
#include "snow/host_interface.h"

#if defined(_WIN32)
#define SNOW_EXPORT __declspec(dllexport)
#else
#define SNOW_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
SNOW_EXPORT int32_t SNOW_CDECL CreateFilter(HostServices* host);
SNOW_EXPORT int32_t SNOW_CDECL DeleteFilter();
SNOW_EXPORT int32_t SNOW_CDECL FilterFunc(const ScriptArg* first);
SNOW_EXPORT int32_t SNOW_CDECL Hook_DrawDC(int32_t surfaceId, int32_t x, int32_t y,
                                           int32_t width, int32_t height, int32_t srcX,
                                           int32_t srcY);
}

#endif
