// An entry point that native (Linux) builds of revi.vov export besides the
// engine's four, for a host that drives the filter's clock
// (snow/native_clock.h): when the next timer call that runs a frame may
// come. Timer calls before that time do nothing but read the clock, so such
// a host can move its clock there at once instead of a millisecond at a
// time. The Windows DLL has no such entry.
#ifndef SNOW_NATIVE_FRAME_DUE_H
#define SNOW_NATIVE_FRAME_DUE_H

#include <cstdint>

extern "C" {
// 1, with *dueMs the first time (as the clock reads it) at which a timer
// call runs a frame, while the snow runs; 0 when no timer call runs one at
// any time (no snow, or it is paused). Reads only; changes nothing.
typedef int32_t (*SnowNextFrameDueFn)(uint32_t* dueMs);
}

// The name under which the module exports its SnowNextFrameDueFn.
inline constexpr const char* kSnowNextFrameDueExport = "SnowNextFrameDue";

#endif
