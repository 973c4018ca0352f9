// The Win32 services the filter uses, and nothing else of Windows.
#include <windows.h>
#include <mmsystem.h>

#include "platform/platform.h"
#include "platform/test_hooks.h"

void* PlatformHeapAlloc(size_t bytes) {
  if (platform_hooks::HeapShouldFail(bytes)) return nullptr;
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes == 0 ? 1 : bytes);
  if (block != nullptr) platform_hooks::CountHeapBlock(+1);
  return block;
}

void PlatformHeapFree(void* block) {
  if (block == nullptr) return;
  platform_hooks::CountHeapBlock(-1);
  HeapFree(GetProcessHeap(), 0, block);
}

uint32_t PlatformGetPriorityClass() {
  uint32_t hooked = 0;
  if (platform_hooks::PriorityGet(&hooked)) return hooked;
  return GetPriorityClass(GetCurrentProcess());
}

void PlatformSetPriorityClass(uint32_t priorityClass) {
  SetPriorityClass(GetCurrentProcess(), priorityClass);
  platform_hooks::PrioritySet(priorityClass);
}

uint32_t PlatformTimeMs() {
  uint32_t hooked = 0;
  if (platform_hooks::TimeMs(&hooked)) return hooked;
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
