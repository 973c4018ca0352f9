// How the platform functions consult the test hooks. In the tests' build
// (SNOW_PLATFORM_TEST_HOOKS) each asks gPlatformTestHooks; in the module's
// build each is a constant that the compiler folds away, so revi.vov calls
// the system directly and holds no hook table and no block count.
#ifndef SNOW_PLATFORM_TEST_HOOKS_H
#define SNOW_PLATFORM_TEST_HOOKS_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform_hooks {

#if SNOW_PLATFORM_TEST_HOOKS

inline bool HeapShouldFail(size_t bytes) {
  return gPlatformTestHooks.heapShouldFail != nullptr && gPlatformTestHooks.heapShouldFail(bytes);
}
inline void CountHeapBlock(int64_t change) { PlatformCountHeapBlock(change); }
// True when a hook answers; *out then holds its answer.
inline bool TimeMs(uint32_t* out) {
  if (gPlatformTestHooks.timeMs == nullptr) return false;
  *out = gPlatformTestHooks.timeMs();
  return true;
}
inline bool PriorityGet(uint32_t* out) {
  if (gPlatformTestHooks.priorityGet == nullptr) return false;
  *out = gPlatformTestHooks.priorityGet();
  return true;
}
inline void PrioritySet(uint32_t priorityClass) {
  if (gPlatformTestHooks.prioritySet != nullptr) gPlatformTestHooks.prioritySet(priorityClass);
}
inline bool Cpu(CpuFeatureWords* out) { return gPlatformTestHooks.cpu != nullptr && gPlatformTestHooks.cpu(out); }
inline bool XmmStateSaved(bool* out) {
  return gPlatformTestHooks.xmmStateSaved != nullptr && gPlatformTestHooks.xmmStateSaved(out);
}

#else

constexpr bool HeapShouldFail(size_t) { return false; }
inline void CountHeapBlock(int64_t) {}
constexpr bool TimeMs(uint32_t*) { return false; }
constexpr bool PriorityGet(uint32_t*) { return false; }
inline void PrioritySet(uint32_t) {}
constexpr bool Cpu(CpuFeatureWords*) { return false; }
constexpr bool XmmStateSaved(bool*) { return false; }

#endif

}  // namespace platform_hooks

#endif
