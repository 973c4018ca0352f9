#include "plugin/run_control.h"

#include "anim/frame_tick.h"
#include "layers/layer_region.h"
#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/mmx_state.h"
#include "plugin/surface_geometry.h"
#include "render/flake_bands.h"
#include "render/restore_pass.h"
#include "render/row_copiers.h"
#include "snow/filter_timing.h"

namespace {

// Puts the host's own screen surface back on display.
void ShowHostScreen() { gHost->SetScreenSurface(gState->screenId, gState->screenX, gState->screenY); }

void ReleaseOverlay() {
  gHost->FreeSurfaceBits(gState->overlayId);
  gState->overlayBits = nullptr;
}

}  // namespace

bool AdoptScreen() {
  const int32_t id = gHost->GetScreenSurface();
  SurfacePoint origin = {0, 0};
  gHost->GetSurfaceOrigin(&origin, id);
  if (id == -1) return false;
  // The overlay is never its own background: adopting it would make every
  // restore copy the overlay onto itself and leave each flake's trail. Once
  // the overlay is on screen the host reports it at (0, 0), which differs
  // from the adopted origin whenever the screen surface has one of its own;
  // shown from anywhere else, it is put back at (0, 0). Either way no
  // surface of the host's was replaced.
  if (id == gState->overlayId) {
    if (origin.x != 0 || origin.y != 0) gHost->SetScreenSurface(gState->overlayId, 0, 0);
    return false;
  }
  SurfaceSize size = {0, 0};
  gHost->GetSurfaceSize(&size, id);
  uint8_t* const bits = gHost->GetSurfaceBits(id);
  gState->screenId = id;
  StoreScreenGeometry(SurfaceGeometry{origin, size});
  // A surface without pixels is adopted as well: the pixels held before may
  // have gone with them, so the snow then has no background (screenBits is
  // null) until the host shows a surface with pixels again.
  gState->screenBits = bits;
  gHost->SetScreenSurface(gState->overlayId, 0, 0);
  return true;
}

int32_t StartSnow(const ScriptArg*) {
  FilterState& s = *gState;
  if (s.timerHandle != 0) return FILTER_OK;
  if (s.totalFlakes == 0 || s.shownLayers == 0 || s.overlayBits != nullptr) return FILTER_ERROR;
  s.paused = 0;
  s.nextTickTime = 0;
  s.tickInterval = kFrameIntervalMs;
  s.overlayBits = gHost->AllocSurfaceBits(s.overlayId, s.width, s.height);
  // The host may fail to give pixels; then nothing is held and nothing runs.
  if (s.overlayBits == nullptr) return FILTER_ERROR;
  // Only pixels that the host reports in this start are used: those of an
  // earlier run may have been freed since.
  s.screenBits = nullptr;
  const bool overlayShown = AdoptScreen();
  // With no screen surface adopted in this start (the host reported none,
  // the overlay, or one without pixels) there is nothing to copy from: give
  // everything back.
  if (s.screenBits == nullptr) {
    if (overlayShown) ShowHostScreen();
    ReleaseOverlay();
    return FILTER_ERROR;
  }
  gRowCopier(s.overlayBits, 0, 0, s.width, s.height, s.screenBits, s.screenX, s.screenY,
             s.overlayPitch, s.screenPitch);
  EndMmx();
  s.timerHandle = gHost->AddTimer(OnTimer, kTimerPeriod, 0);
  // Without a timer no frame would ever come: show the host's screen again
  // and go back to idle holding nothing.
  if (s.timerHandle == 0) {
    if (overlayShown) ShowHostScreen();
    ReleaseOverlay();
    return FILTER_ERROR;
  }
  return FILTER_OK;
}

int32_t StopSnow(const ScriptArg*) {
  ShutdownSnow();
  return FILTER_OK;
}

void ReleaseSnowSetup() {
  FilterState& s = *gState;
  FreeCoverageMap();
  ReleaseRestoreMap();
  ReleaseFlakeBands();
  for (SnowLayer& layer : gLayers) {
    FreeAligned(layer.regionMask);
    layer.regionMask = nullptr;
    for (int g = 0; g < layer.groupCount && g < kGroupsPerLayer; ++g) {
      FreeAligned(layer.groupFlakes[g]);
      layer.groupFlakes[g] = nullptr;
      layer.groupOpacity[g] = 0;
      layer.groupSize[g] = 0;
      layer.groupImage[g] = 0;
    }
    // A group slot that a failed AddFlakeGroup left behind holds no array
    // (nothing is allocated before the last check), so only slots below
    // groupCount can own one.
    layer.groupCount = 0;
    layer.flakeCount = 0;
    layer.regionDefaulted = 0;
  }
  s.shownLayers = 0;
  s.shownLayerCount = 0;
  s.totalFlakes = 0;
  s.mirrorBound = 0;
  s.mirrorId = 0;
  ResetWind(s);
}

void ShutdownSnow() {
  FilterState& s = *gState;
  if (s.timerHandle == 0) return;
  gHost->RemoveTimer(s.timerHandle);
  s.timerHandle = 0;
  if (s.paused == 0) {
    // The whole last frame goes to the screen surface from its origin, cut
    // by the overlay's sides like the exchanges of a pause.
    if (uint8_t* const picture = ScreenPictureBits()) {
      gRowCopier(picture, 0, 0, s.width, s.height, s.overlayBits, 0, 0, s.screenPitch, s.overlayPitch);
      EndMmx();
    }
    ShowHostScreen();
    gHost->PresentRect(s.screenId, s.screenX, s.screenY, s.width, s.height, s.screenX, s.screenY, 0);
  }
  ReleaseOverlay();
  ReleaseSnowSetup();
}
