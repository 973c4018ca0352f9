// Stand-in for the Win32 clock and processor state on Linux: a monotonic
// millisecond clock (the heap and priority class are platform_c_heap.cpp).
#include <atomic>
#include <chrono>

#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "snow/native_clock.h"

namespace {

// Set through the module's SnowDriveClock by a host that runs it headless.
std::atomic<SnowClockFn> gDrivenClock{nullptr};

}  // namespace

void PlatformDriveClock(SnowClockFn clock) { gDrivenClock.store(clock); }

uint32_t PlatformTimeMs() {
  uint32_t hooked = 0;
  if (platform_hooks::TimeMs(&hooked)) return hooked;
  if (const SnowClockFn driven = gDrivenClock.load()) return driven();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool PlatformXmmStateSaved() {
  bool hooked = false;
  if (platform_hooks::XmmStateSaved(&hooked)) return hooked;
#if defined(__x86_64__)
  // The x86-64 ABI passes floating-point values in XMM registers: every
  // system for it saves them.
  return true;
#else
  return false;
#endif
}
