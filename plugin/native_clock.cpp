// The native module's clock for a host that drives it (snow/native_clock.h).
#include "snow/native_clock.h"

#include "platform/platform.h"

extern "C" __attribute__((visibility("default"))) void SnowDriveClock(SnowClockFn clock) { PlatformDriveClock(clock); }
