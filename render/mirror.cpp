#include "render/mirror.h"

#include "layers/coverage_summary.h"
#include "layers/layer_region.h"
#include "platform/platform.h"
#include "plugin/arithmetic.h"
#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/script_args.h"
#include "plugin/surface_geometry.h"
#include "render/row_copiers.h"

namespace {


// The range [lo, hi) of overlay coordinates that the rectangle's span
// [start, start + length) covers and that lies on the screen and inside a
// surface of the given extent at the given origin (when it is used).
void CutSpan(int64_t* lo, int64_t* hi, int64_t screenExtent, bool useSurfaces, int64_t screenOrigin,
             int64_t screenSurface, int64_t mirrorOrigin, int64_t mirrorSurface) {
  *lo = Max64(*lo, 0);
  *hi = Min64(*hi, screenExtent);
  if (!useSurfaces) return;
  *lo = Max64(*lo, Max64(-screenOrigin, -mirrorOrigin));
  *hi = Min64(*hi, Min64(screenSurface - screenOrigin, mirrorSurface - mirrorOrigin));
}

}  // namespace

void SyncMirrorRect(int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height) {
  FilterState& s = *gState;
  const bool markOnly = (mode & kMirrorMarkOnly) != 0;
  const bool clearsMark = (mode & kMirrorClearsMark) != 0;
  if ((s.paused & 1) != 0 && !markOnly) return;
  gSavedPriority = PlatformGetPriorityClass();
  PlatformSetPriorityClass(kHighPriorityClass);
  const int64_t x8 = WidenLeft(x);
  const int64_t w8 = static_cast<int32_t>(WidenWidth(x, width));
  if (w8 > 0 && height > 0) {
    // The copying modes need all three pictures; without the overlay, the
    // screen surface or the mirror's pixels they copy nothing.
    const bool copies = !markOnly && s.overlayBits != nullptr && s.screenBits != nullptr &&
                        s.mirrorBits != nullptr;
    // Marks live in the coverage map; one that must be set makes the map.
    uint32_t* coverage = clearsMark ? s.coverage : EnsureCoverageMap();
    if (copies || (markOnly && coverage != nullptr)) {
      int64_t px0 = x8, px1 = x8 + w8, py0 = y, py1 = static_cast<int64_t>(y) + height;
      CutSpan(&px0, &px1, s.width, copies, s.screenX, gScreenExtent.width, s.mirrorX, gMirrorExtent.width);
      CutSpan(&py0, &py1, s.height, copies, s.screenY, gScreenExtent.height, s.mirrorY, gMirrorExtent.height);
      // Row pointers are formed only for a span that holds a pixel: the
      // first column of an empty one may lie past every surface.
      if (px0 >= px1) py1 = py0;
      for (int64_t py = py0; py < py1; ++py) {
        uint32_t* marks = coverage != nullptr ? coverage + py * s.width : nullptr;
        if (markOnly) {
          for (int64_t px = px0; px < px1; ++px)
            marks[px] = clearsMark ? (marks[px] & ~kCoverageExcluded) : (marks[px] | kCoverageExcluded);
          continue;
        }
        uint8_t* screen = s.screenBits + (s.screenY + py) * s.screenPitch + 3 * (s.screenX + px0);
        const uint8_t* mirror = s.mirrorBits + (s.mirrorY + py) * s.mirrorPitch + 3 * (s.mirrorX + px0);
        uint8_t* overlay = s.overlayBits + py * s.overlayPitch + 3 * px0;
        for (int64_t px = px0; px < px1; ++px, screen += 3, mirror += 3, overlay += 3) {
          const bool differs = screen[0] != mirror[0] || screen[1] != mirror[1] || screen[2] != mirror[2];
          for (int b = 0; b < 3; ++b) {
            screen[b] = mirror[b];
            overlay[b] = mirror[b];
          }
          if (differs && marks != nullptr)
            marks[px] = clearsMark ? (marks[px] & ~kCoverageExcluded) : (marks[px] | kCoverageExcluded);
        }
      }
      if (coverage != nullptr) RefreshCoverageSummary(px0, py0, px1, py1);
    }
  }
  PlatformSetPriorityClass(gSavedPriority);
}

int32_t BindMirrorSurface(const ScriptArg* first) {
  FilterState& s = *gState;
  s.mirrorBound = 0;
  const ScriptArg* idArg = NextArg(first);
  if (idArg == nullptr) {
    SyncMirrorRect(kMirrorMarkOnly | kMirrorClearsMark, 0, 0, s.width, s.height);
    return FILTER_OK;
  }
  if (ReadIntArg(idArg, &s.mirrorId) != FILTER_OK) return FILTER_ERROR;
  if (ReadIntArg(NextArg(idArg), &s.mirrorMode) != FILTER_OK) return FILTER_ERROR;
  // A screen surface reported without pixels leaves the snow without a
  // background: the pixels held before may have gone with them.
  s.screenBits = gHost->GetSurfaceBits(s.screenId);
  s.mirrorBits = gHost->GetSurfaceBits(s.mirrorId);
  StoreScreenGeometry(ReadSurfaceGeometry(s.screenId));
  const SurfaceGeometry mirror = ReadSurfaceGeometry(s.mirrorId);
  s.mirrorX = mirror.origin.x;
  s.mirrorY = mirror.origin.y;
  s.mirrorPitch = SurfacePitch(mirror.size.width);
  gMirrorExtent = {mirror.size.width, mirror.size.height};
  if ((s.mirrorMode & kMirrorMarkOnly) != 0) SyncMirrorRect(s.mirrorMode, 0, 0, s.width, s.height);
  s.mirrorBound = 1;
  return FILTER_OK;
}
