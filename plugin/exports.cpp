// The four exports: creation, destruction, command dispatch and the
// drawing hook.
#include "plugin/exports.h"

#include <cstring>
#include <iterator>

#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/run_control.h"
#include "plugin/script_args.h"
#include "plugin/processor_features.h"
#include "plugin/processor_table.h"
#include "render/mirror.h"
#include "render/redraw.h"

namespace {

// Indexed by FilterCommand.
using Command = int32_t (*)(const ScriptArg*);
#define SNOW_COMMAND_FUNCTION(number, word) word,
constexpr Command kCommands[] = {SNOW_FILTER_COMMANDS(SNOW_COMMAND_FUNCTION)};
#undef SNOW_COMMAND_FUNCTION
static_assert(std::size(kCommands) == FilterCommandCount, "one entry for every command number");

}  // namespace

extern "C" int32_t SNOW_CDECL CreateFilter(HostServices* host) {
  gHost = host;
  gState = static_cast<FilterState*>(AllocAligned(sizeof(FilterState)));
  // Without its state the filter stays inert: every command then reports
  // FILTER_ERROR and the hooks take no part.
  if (gState == nullptr || host == nullptr) {
    FreeAligned(gState);
    gState = nullptr;
    return 0;
  }
  host->AllocSurfaceId(&gState->overlayId);
  gState->width = host->ScreenWidth;
  gState->height = host->ScreenHeight;
  gState->overlayPitch = SurfacePitch(gState->width);
  ResetWind(*gState);
  std::memset(static_cast<void*>(gFlakeImages), 0, sizeof gFlakeImages);
  std::memset(static_cast<void*>(gLayers), 0, sizeof gLayers);
  const ProcessorFeatures features = ProbeProcessorFeatures();
  SetProbedFlags(gState, features);
  InstallProcessorTable(ChooseProcessorTable(*gState, features));
  return 0;
}

extern "C" int32_t SNOW_CDECL DeleteFilter() {
  if (gState == nullptr) return 0;
  ShutdownSnow();
  // An idle filter may still hold regions, flake arrays and the coverage
  // map; they go with the filter.
  ReleaseSnowSetup();
  for (FlakeImage& image : gFlakeImages) {
    FreeAligned(image.alpha);
    image.alpha = nullptr;
  }
  gHost->FreeSurfaceId(gState->overlayId);
  FreeAligned(gState);
  gState = nullptr;
  return 0;
}

extern "C" int32_t SNOW_CDECL FilterFunc(const ScriptArg* first) {
  if (first == nullptr || gState == nullptr) return FILTER_ERROR;
  int32_t command = 0;
  if (ReadIntArg(first, &command) != FILTER_OK) return FILTER_ERROR;
  if (static_cast<uint32_t>(command) >= std::size(kCommands)) return FILTER_OK;
  return kCommands[command](first);
}

// The host calls the hook after drawing into a surface. What it drew into
// the screen surface (or, while a mirror is bound, into any surface) is
// copied into the overlay and the flakes there are drawn again; what it
// drew into the mirror first goes through the mirror's copy or marking.
extern "C" int32_t SNOW_CDECL Hook_DrawDC(int32_t surfaceId, int32_t x, int32_t y, int32_t width,
                                          int32_t height, int32_t srcX, int32_t srcY) {
  if (gState == nullptr) return 1;
  FilterState& s = *gState;
  if (surfaceId == s.overlayId || s.timerHandle == 0 || s.paused != 0) return 1;
  AdoptScreen();
  if (surfaceId != s.screenId && s.mirrorBound == 0) return 0;
  // A host without a decoder has nothing that could still be writing.
  if (gHost->Decoder != nullptr) gHost->Decoder->WaitIdle();
  int32_t refresh = 1;
  if (s.mirrorBound != 0 && surfaceId == s.mirrorId) {
    SyncMirrorRect(s.mirrorMode, srcX, srcY, width, height);
    refresh = 0;
  }
  RedrawRect(x, y, width, height, refresh);
  return 0;
}
