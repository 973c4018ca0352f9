// The Win32 services the filter uses, and nothing else of Windows.
#include <windows.h>
#include <mmsystem.h>

#include "platform/platform.h"

namespace {
// The filter starts no thread and the host calls it one call at a time, so
// the count needs no atomic (which on the 32-bit target would take a locked
// 8-byte exchange).
int64_t gLiveBlocks = 0;
}

void* PlatformHeapAlloc(size_t bytes) {
  if (gPlatformTestHooks.heapShouldFail != nullptr && gPlatformTestHooks.heapShouldFail(bytes))
    return nullptr;
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes == 0 ? 1 : bytes);
  if (block != nullptr) ++gLiveBlocks;
  return block;
}

void PlatformHeapFree(void* block) {
  if (block == nullptr) return;
  --gLiveBlocks;
  HeapFree(GetProcessHeap(), 0, block);
}

int64_t PlatformLiveHeapBlocks() { return gLiveBlocks; }

uint32_t PlatformGetPriorityClass() {
  if (gPlatformTestHooks.priorityGet != nullptr) return gPlatformTestHooks.priorityGet();
  return GetPriorityClass(GetCurrentProcess());
}

void PlatformSetPriorityClass(uint32_t priorityClass) {
  SetPriorityClass(GetCurrentProcess(), priorityClass);
  if (gPlatformTestHooks.prioritySet != nullptr) gPlatformTestHooks.prioritySet(priorityClass);
}

uint32_t PlatformTimeMs() {
  if (gPlatformTestHooks.timeMs != nullptr) return gPlatformTestHooks.timeMs();
  return timeGetTime();
}

namespace {

RECT ToWin(const PlatformRect* r) {
  RECT w;
  SetRect(&w, r->left, r->top, r->right, r->bottom);
  return w;
}

void FromWin(PlatformRect* out, const RECT& w) {
  out->left = w.left;
  out->top = w.top;
  out->right = w.right;
  out->bottom = w.bottom;
}

}  // namespace

void PlatformSetRect(PlatformRect* rect, int32_t left, int32_t top, int32_t right,
                     int32_t bottom) {
  RECT w;
  SetRect(&w, left, top, right, bottom);
  FromWin(rect, w);
}

bool PlatformUnionRect(PlatformRect* out, const PlatformRect* a, const PlatformRect* b) {
  const RECT wa = ToWin(a), wb = ToWin(b);
  RECT w;
  const bool nonEmpty = UnionRect(&w, &wa, &wb) != 0;
  FromWin(out, w);
  return nonEmpty;
}

bool PlatformIntersectRect(PlatformRect* out, const PlatformRect* a, const PlatformRect* b) {
  const RECT wa = ToWin(a), wb = ToWin(b);
  RECT w;
  const bool nonEmpty = IntersectRect(&w, &wa, &wb) != 0;
  FromWin(out, w);
  return nonEmpty;
}
