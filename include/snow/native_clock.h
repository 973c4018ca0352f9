// An entry point that native (Linux) builds of revi.vov export besides the
// engine's four (as are snow/native_flake_counts.h and
// snow/native_frame_drawing.h): a host that loaded the module by path may
// drive the filter's millisecond clock, so that a headless preview runs
// frames as fast as they compute instead of at 42 ms each. The Windows DLL
// has no such entry; it always reads timeGetTime.
#ifndef SNOW_NATIVE_CLOCK_H
#define SNOW_NATIVE_CLOCK_H

#include <cstdint>

extern "C" {
// Milliseconds, wrapping at 2^32, as timeGetTime gives them.
typedef uint32_t (*SnowClockFn)(void);
// Sets the clock that the filter reads from now on; null gives it back the
// system's monotonic clock.
typedef void (*SnowDriveClockFn)(SnowClockFn clock);
}

// The name under which the module exports its SnowDriveClockFn.
inline constexpr const char* kSnowDriveClockExport = "SnowDriveClock";

#endif
