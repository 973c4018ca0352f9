// The filter's records: one FilterState, 16 layers, 16 flake image slots,
// the per-pixel coverage map, and the heap blocks that hold them.
//
// There is one filter per process, so these are process globals. Every
// integer field is 32 bits wide; the only pointer-sized fields are the
// pointers themselves and the host timer handle.
#ifndef SNOW_PLUGIN_FILTER_STATE_H
#define SNOW_PLUGIN_FILTER_STATE_H

#include <cstddef>
#include <cstdint>

#include "snow/filter_limits.h"
#include "snow/host_interface.h"
#include "snow/wind_steps.h"

// Bits of a coverage word.
constexpr uint32_t kCoverageLayerBits = 0xFFFFu;  // bit k: layer k's region
constexpr uint32_t kCoverageExcluded = 0x80000000u;  // no snow on this pixel

struct FilterState {
  uintptr_t timerHandle;   // nonzero exactly while the snow runs
  uint8_t* overlayBits;    // overlay pixels, lent by the host while running
  uint8_t* screenBits;     // adopted screen surface, borrowed
  uint8_t* mirrorBits;     // mirror surface, borrowed
  uint32_t* coverage;      // width x height words, or null
  int32_t overlayId;
  int32_t paused;
  uint32_t nextTickTime;
  int32_t tickInterval;
  int32_t overlayPitch;
  int32_t lastFrameCost;
  uint32_t shownLayers;
  int32_t shownLayerCount;
  int32_t totalFlakes;
  int32_t screenId;
  int32_t screenX;
  int32_t screenY;
  int32_t width;
  int32_t height;
  int32_t screenPitch;
  int32_t mirrorBound;
  int32_t mirrorId;
  int32_t mirrorX;
  int32_t mirrorY;
  int32_t mirrorPitch;
  int32_t mirrorMode;
  int32_t hasMmx;
  int32_t hasStreamingStores;
  int32_t hasAmdExtensions;
  int32_t windSpread;
  int32_t fallSpeed;
};

struct Flake {
  int32_t x;
  int32_t y;
  int32_t dx;
  int32_t dy;
  int32_t prevX;
  int32_t prevY;
  int32_t opacity;
  int32_t delay;
};

struct SnowLayer {
  uint8_t* regionMask;  // regionWidth x regionHeight bytes, or null
  int32_t regionX;
  int32_t regionY;
  int32_t regionWidth;
  int32_t regionHeight;
  int32_t regionOpacity;
  int32_t regionDefaulted;
  int32_t groupCount;
  int32_t flakeCount;
  int32_t groupOpacity[kGroupsPerLayer];
  int32_t groupImage[kGroupsPerLayer];
  int32_t groupSize[kGroupsPerLayer];
  int32_t clipLeft;
  int32_t clipTop;
  int32_t clipRight;   // exclusive
  int32_t clipBottom;  // exclusive
  Flake* groupFlakes[kGroupsPerLayer];
};

struct FlakeImage {
  uint8_t* alpha;  // width x height bytes, rows without padding, or null
  int32_t width;
  int32_t height;
};

extern HostServices* gHost;
extern FilterState* gState;
extern SnowLayer gLayers[kLayerCount];
extern FlakeImage gFlakeImages[kFlakeImageSlots];
extern uint32_t gSavedPriority;

// The sizes the host reported for the adopted screen surface and the
// mirror, which bound what the mirror copy touches in them. Kept beside
// FilterState, not in it, so that the record keeps its layout.
struct SurfaceExtent {
  int32_t width;
  int32_t height;
};
extern SurfaceExtent gScreenExtent;
extern SurfaceExtent gMirrorExtent;

inline void ResetWind(FilterState& state) {
  state.windSpread = kDefaultWindSpread;
  state.fallSpeed = kDefaultFallSpeed;
}

// The image of a layer's group. The slot number is masked so that a table
// changed behind the filter's back still names one of the 16 slots.
inline const FlakeImage& GroupImage(const SnowLayer& layer, int32_t group) {
  return gFlakeImages[layer.groupImage[group] & (kFlakeImageSlots - 1)];
}

// Bytes per row of a 24-bit surface w pixels wide.
inline int32_t SurfacePitch(int32_t w) {
  return static_cast<int32_t>((static_cast<uint32_t>(w) * 3u + 3u) & ~3u);
}

// A zero-filled heap block whose address is a multiple of 16. The word
// 4 bytes before the block holds the requested size; the heap block's own
// address is stored just below it (see docs/decisions.md for the 64-bit
// layout). Returns null for size 0 and when the heap cannot serve the size.
void* AllocAligned(uint32_t size);
void FreeAligned(void* block);

// The size word of a block from AllocAligned.
uint32_t AlignedBlockSize(const void* block);

#endif
