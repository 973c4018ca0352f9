#include "plugin/run_control.h"

#include "anim/frame_tick.h"
#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/mmx_state.h"
#include "plugin/surface_geometry.h"
#include "render/row_copiers.h"

namespace {

constexpr int32_t kTickInterval = 42;
constexpr int32_t kTimerPeriod = -15;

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
  // from the adopted origin whenever the screen surface has one of its own.
  if (id == gState->overlayId) return false;
  SurfaceSize size = {0, 0};
  gHost->GetSurfaceSize(&size, id);
  uint8_t* const bits = gHost->GetSurfaceBits(id);
  // A surface without pixels cannot be the background of running snow:
  // every frame restores from it. The snow keeps the surface it has.
  if (bits == nullptr && gState->timerHandle != 0) {
    gHost->SetScreenSurface(gState->overlayId, 0, 0);
    return true;
  }
  gState->screenId = id;
  StoreScreenGeometry(SurfaceGeometry{origin, size});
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
  s.tickInterval = kTickInterval;
  s.overlayBits = gHost->AllocSurfaceBits(s.overlayId, s.width, s.height);
  // The host may fail to give pixels; then nothing is held and nothing runs.
  if (s.overlayBits == nullptr) return FILTER_ERROR;
  const bool overlayShown = AdoptScreen();
  // With no screen surface ever adopted (the host reported none, or one
  // without pixels) there is nothing to copy from: give everything back.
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
    ShowHostScreen();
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
  FreeAligned(s.coverage);
  s.coverage = nullptr;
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
    gRowCopier(s.screenBits, s.screenX, s.screenY, s.width, s.height, s.overlayBits, 0, 0,
               s.screenPitch, s.overlayPitch);
    EndMmx();
    ShowHostScreen();
    gHost->PresentRect(s.screenId, s.screenX, s.screenY, s.width, s.height, s.screenX, s.screenY, 0);
  }
  ReleaseOverlay();
  ReleaseSnowSetup();
}
