// The platform layer of the web page's build (WebAssembly): the browser's
// millisecond clock (the heap and priority class are platform_c_heap.cpp).
// There is no CPUID: the processor reads as one without any of the
// features the copier and kernel tables look for, so the filter takes its
// portable copiers and the scalar kernel, whose bytes every other choice
// matches.
#include <emscripten/emscripten.h>

#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "snow/native_clock.h"

namespace {

// Set through SnowDriveClock by the page's replays, which run on a clock of
// their own so that frame N is the native headless run's frame N. The page
// runs the filter on one thread (no wasm threads outside a cross-origin
// isolated page), so a plain pointer serves.
SnowClockFn gDrivenClock = nullptr;

}  // namespace

void PlatformDriveClock(SnowClockFn clock) { gDrivenClock = clock; }

uint32_t PlatformTimeMs() {
  uint32_t hooked = 0;
  if (platform_hooks::TimeMs(&hooked)) return hooked;
  if (gDrivenClock != nullptr) return gDrivenClock();
  // performance.now(): milliseconds since the page opened, wrapping at 2^32
  // as timeGetTime does.
  return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

CpuFeatureWords PlatformProbeCpu() {
  CpuFeatureWords words = {0, 0};
  if (platform_hooks::Cpu(&words)) return words;
  return words;
}

bool PlatformXmmStateSaved() {
  bool hooked = false;
  if (platform_hooks::XmmStateSaved(&hooked)) return hooked;
  return false;
}
