// An entry point that native (Linux) builds of revi.vov export besides the
// engine's four, for a previewer's readouts: how many flakes of a layer are
// falling and how many still wait for their first frame. The Windows DLL has
// no such entry; nothing of the engine's needs it.
#ifndef SNOW_NATIVE_FLAKE_COUNTS_H
#define SNOW_NATIVE_FLAKE_COUNTS_H

#include <cstdint>

extern "C" {
// Writes the layer's falling flakes (delay 0) and waiting flakes (delay not
// 0) and returns 0; returns -1 and writes nothing for a layer outside 0 to
// 15, a null pointer, or a filter that has no state.
typedef int32_t (*SnowCountLayerFlakesFn)(uint32_t layer, uint32_t* falling, uint32_t* waiting);
}

// The name under which the module exports its SnowCountLayerFlakesFn.
inline constexpr const char* kSnowCountLayerFlakesExport = "SnowCountLayerFlakes";

#endif
