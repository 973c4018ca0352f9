#include "plugin/filter_state.h"

HostServices* gHost = nullptr;
FilterState* gState = nullptr;
SnowLayer gLayers[kLayerCount];
FlakeImage gFlakeImages[kFlakeImageSlots];
uint32_t gSavedPriority = 0;
SurfaceExtent gScreenExtent = {0, 0};
SurfaceExtent gMirrorExtent = {0, 0};
