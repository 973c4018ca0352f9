// Creation, destruction and command dispatch.
#include "plugin/exports.h"

#include <cstring>

#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/run_control.h"
#include "plugin/script_args.h"
#include "plugin/processor_features.h"
#include "plugin/processor_table.h"

namespace {

using Command = int32_t (*)(const ScriptArg*);
constexpr Command kCommands[10] = {
    LoadFlakeImage, SetLayerRegion, AddFlakeGroup, ShowLayers,  SetLayerClip,
    BindMirrorSurface, StartSnow,   TogglePause,   StopSnow,    SetWind,
};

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
  gState->windSpread = 3;
  gState->fallSpeed = 2;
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
  ReleaseLayersAndCoverage();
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
  if (static_cast<uint32_t>(command) > 9u) return FILTER_OK;
  return kCommands[command](first);
}
