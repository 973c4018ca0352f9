// Stand-in for the Win32 services on systems without them: the C heap, a
// priority class kept in memory, and a monotonic millisecond clock.
#include <atomic>
#include <chrono>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "snow/native_clock.h"

namespace {

constexpr uint32_t kNormalPriorityClass = 32;
uint32_t gPriorityClass = kNormalPriorityClass;
// Set through the module's SnowDriveClock by a host that runs it headless.
std::atomic<SnowClockFn> gDrivenClock{nullptr};

}  // namespace

void* PlatformHeapAlloc(size_t bytes) {
  if (platform_hooks::HeapShouldFail(bytes)) return nullptr;
  void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (block != nullptr) platform_hooks::CountHeapBlock(+1);
  return block;
}

void PlatformHeapFree(void* block) {
  if (block == nullptr) return;
  platform_hooks::CountHeapBlock(-1);
  std::free(block);
}

uint32_t PlatformGetPriorityClass() {
  uint32_t hooked = 0;
  if (platform_hooks::PriorityGet(&hooked)) return hooked;
  return gPriorityClass;
}

void PlatformSetPriorityClass(uint32_t priorityClass) {
  gPriorityClass = priorityClass;
  platform_hooks::PrioritySet(priorityClass);
}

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
