// The test hooks and the live-block count shared by both platforms (in the
// tests' build only), and the stand-in rectangle helpers for systems
// without user32 (they follow SetRect, UnionRect and IntersectRect: an
// empty result is all zeros).
#include "platform/platform.h"

#if SNOW_PLATFORM_TEST_HOOKS
PlatformTestHooks gPlatformTestHooks = {};

namespace {
// The filter starts no thread and the host calls it one call at a time, so
// the count needs no atomic (which on the 32-bit target would take a locked
// 8-byte exchange).
int64_t gLiveBlocks = 0;
}  // namespace

int64_t PlatformLiveHeapBlocks() { return gLiveBlocks; }
void PlatformCountHeapBlock(int64_t change) { gLiveBlocks += change; }
#endif

#ifndef _WIN32

namespace {

bool IsEmpty(const PlatformRect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

void PlatformSetRect(PlatformRect* rect, int32_t left, int32_t top, int32_t right,
                     int32_t bottom) {
  rect->left = left;
  rect->top = top;
  rect->right = right;
  rect->bottom = bottom;
}

bool PlatformUnionRect(PlatformRect* out, const PlatformRect* a, const PlatformRect* b) {
  const bool aEmpty = IsEmpty(*a);
  const bool bEmpty = IsEmpty(*b);
  if (aEmpty && bEmpty) {
    *out = PlatformRect{0, 0, 0, 0};
    return false;
  }
  if (aEmpty) {
    *out = *b;
    return true;
  }
  if (bEmpty) {
    *out = *a;
    return true;
  }
  PlatformRect r;
  r.left = a->left < b->left ? a->left : b->left;
  r.top = a->top < b->top ? a->top : b->top;
  r.right = a->right > b->right ? a->right : b->right;
  r.bottom = a->bottom > b->bottom ? a->bottom : b->bottom;
  *out = r;
  return true;
}

bool PlatformIntersectRect(PlatformRect* out, const PlatformRect* a, const PlatformRect* b) {
  PlatformRect r;
  r.left = a->left > b->left ? a->left : b->left;
  r.top = a->top > b->top ? a->top : b->top;
  r.right = a->right < b->right ? a->right : b->right;
  r.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
  if (IsEmpty(r)) {
    *out = PlatformRect{0, 0, 0, 0};
    return false;
  }
  *out = r;
  return true;
}

#endif
