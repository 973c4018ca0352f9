// Freezing and resuming the snow.
#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/run_control.h"
#include "plugin/script_args.h"
#include "render/redraw.h"
#include "render/row_copiers.h"

int32_t TogglePause(const ScriptArg* first) {
  FilterState& s = *gState;
  if (s.timerHandle == 0) return FILTER_OK;
  s.paused = s.paused ? 0 : 1;
  if (s.paused) {
    // The frame on display, flakes included, moves into the host's screen
    // surface; the overlay keeps the clean background meanwhile. Without a
    // background nothing is exchanged.
    if (s.screenBits != nullptr)
      SwapRows(s.screenBits, s.screenX, s.screenY, s.width, s.height, s.overlayBits, 0, 0,
               s.screenPitch, s.overlayPitch);
    gHost->SetScreenSurface(s.screenId, s.screenX, s.screenY);
    gHost->PresentRect(s.screenId, s.screenX, s.screenY, s.width, s.height, s.screenX, s.screenY, 0);
    return FILTER_OK;
  }
  AdoptScreen();
  const ScriptArg* flag = NextArg(first);
  if (ArgClass(flag) == kArgClassNumber) {
    int32_t restore = 0;
    ReadIntArg(flag, &restore);
    if (restore != 0 && s.screenBits != nullptr)
      SwapRows(s.overlayBits, 0, 0, s.width, s.height, s.screenBits, s.screenX, s.screenY,
               s.overlayPitch, s.screenPitch);
  }
  RedrawRect(0, 0, s.width, s.height, 1);
  return FILTER_OK;
}
