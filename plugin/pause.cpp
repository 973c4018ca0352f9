// Freezing and resuming the snow.
#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/run_control.h"
#include "plugin/script_args.h"
#include "plugin/surface_geometry.h"
#include "render/redraw.h"
#include "render/row_copiers.h"

int32_t TogglePause(const ScriptArg* first) {
  FilterState& s = *gState;
  if (s.timerHandle == 0) return FILTER_OK;
  s.paused = s.paused ? 0 : 1;
  if (s.paused) {
    // The frame on display, flakes included, moves into the host's screen
    // surface; the overlay keeps the clean background meanwhile. The whole
    // screen is exchanged, from the surface's origin: cut by the origin
    // counted in the surface, the last screenX columns and screenY rows of
    // the frame would stay in the overlay, and the resume would swap them
    // back into the host's surface as frozen flakes. Without a background
    // nothing is exchanged.
    if (uint8_t* const picture = ScreenPictureBits())
      SwapRows(picture, 0, 0, s.width, s.height, s.overlayBits, 0, 0, s.screenPitch, s.overlayPitch);
    gHost->SetScreenSurface(s.screenId, s.screenX, s.screenY);
    gHost->PresentRect(s.screenId, s.screenX, s.screenY, s.width, s.height, s.screenX, s.screenY, 0);
    return FILTER_OK;
  }
  AdoptScreen();
  const ScriptArg* flag = NextArg(first);
  if (ArgClass(flag) == kArgClassNumber) {
    int32_t restore = 0;
    ReadIntArg(flag, &restore);
    uint8_t* const picture = ScreenPictureBits();
    if (restore != 0 && picture != nullptr)
      SwapRows(s.overlayBits, 0, 0, s.width, s.height, picture, 0, 0, s.overlayPitch, s.screenPitch);
  }
  RedrawRect(0, 0, s.width, s.height, 1);
  return FILTER_OK;
}
