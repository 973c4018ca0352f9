// Stand-in for the Win32 services on systems without them: the C heap, a
// priority class kept in memory, and a monotonic millisecond clock.
#include <atomic>
#include <chrono>
#include <cstdlib>

#include "platform/platform.h"
#include "snow/native_clock.h"

namespace {

constexpr uint32_t kNormalPriorityClass = 32;
uint32_t gPriorityClass = kNormalPriorityClass;
// The filter starts no thread and the host calls it one call at a time, so
// the count needs no atomic (which on the 32-bit target would take a locked
// 8-byte exchange).
int64_t gLiveBlocks = 0;
// Set through SnowDriveClock by a host that runs the module headless.
std::atomic<SnowClockFn> gDrivenClock{nullptr};

}  // namespace

void* PlatformHeapAlloc(size_t bytes) {
  if (gPlatformTestHooks.heapShouldFail != nullptr && gPlatformTestHooks.heapShouldFail(bytes))
    return nullptr;
  void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (block != nullptr) ++gLiveBlocks;
  return block;
}

void PlatformHeapFree(void* block) {
  if (block == nullptr) return;
  --gLiveBlocks;
  std::free(block);
}

int64_t PlatformLiveHeapBlocks() { return gLiveBlocks; }

uint32_t PlatformGetPriorityClass() {
  if (gPlatformTestHooks.priorityGet != nullptr) return gPlatformTestHooks.priorityGet();
  return gPriorityClass;
}

void PlatformSetPriorityClass(uint32_t priorityClass) {
  gPriorityClass = priorityClass;
  if (gPlatformTestHooks.prioritySet != nullptr) gPlatformTestHooks.prioritySet(priorityClass);
}

// Exported from the native module only (the Windows DLL keeps its four
// exports): see snow/native_clock.h.
extern "C" __attribute__((visibility("default"))) void SnowDriveClock(SnowClockFn clock) {
  gDrivenClock.store(clock);
}

uint32_t PlatformTimeMs() {
  if (gPlatformTestHooks.timeMs != nullptr) return gPlatformTestHooks.timeMs();
  if (const SnowClockFn driven = gDrivenClock.load()) return driven();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
