// The 32-bit Windows layout of what the host and the filter share, and of
// the filter's records, pinned at compile time: a host built elsewhere
// reads the same bytes, and a field moved by mistake stops the build.
// (64-bit builds widen the pointers and the argument value; they are not
// pinned.)
#include <cstddef>

#include "plugin/filter_state.h"
#include "snow/host_interface.h"

#if defined(_WIN32) && !defined(_WIN64)

#define SNOW_FIELD_AT(record, field, offset) \
  static_assert(offsetof(record, field) == (offset), #record "." #field " must lie at byte " #offset)

// A script argument node: a 32-bit kind, then a 32-bit value.
static_assert(sizeof(ScriptArg) == 8, "ScriptArg is 8 bytes");
SNOW_FIELD_AT(ScriptArg, kind, 0);
SNOW_FIELD_AT(ScriptArg, value, 4);

// The host's object: its table pointer, then the four data members. The
// class has a virtual table, so offsetof is conditionally supported; GCC
// gives the offsets of such a class without virtual bases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
SNOW_FIELD_AT(HostServices, ScreenWidth, 4);
SNOW_FIELD_AT(HostServices, ScreenHeight, 8);
SNOW_FIELD_AT(HostServices, Decoder, 12);
SNOW_FIELD_AT(HostServices, Archive, 16);
static_assert(sizeof(HostServices) == 20, "HostServices is the table pointer and four members");
#pragma GCC diagnostic pop

// FilterState: 31 fields of 4 bytes, in this order.
SNOW_FIELD_AT(FilterState, timerHandle, 0);
SNOW_FIELD_AT(FilterState, overlayBits, 4);
SNOW_FIELD_AT(FilterState, screenBits, 8);
SNOW_FIELD_AT(FilterState, mirrorBits, 12);
SNOW_FIELD_AT(FilterState, coverage, 16);
SNOW_FIELD_AT(FilterState, overlayId, 20);
SNOW_FIELD_AT(FilterState, paused, 24);
SNOW_FIELD_AT(FilterState, nextTickTime, 28);
SNOW_FIELD_AT(FilterState, tickInterval, 32);
SNOW_FIELD_AT(FilterState, overlayPitch, 36);
SNOW_FIELD_AT(FilterState, lastFrameCost, 40);
SNOW_FIELD_AT(FilterState, shownLayers, 44);
SNOW_FIELD_AT(FilterState, shownLayerCount, 48);
SNOW_FIELD_AT(FilterState, totalFlakes, 52);
SNOW_FIELD_AT(FilterState, screenId, 56);
SNOW_FIELD_AT(FilterState, screenX, 60);
SNOW_FIELD_AT(FilterState, screenY, 64);
SNOW_FIELD_AT(FilterState, width, 68);
SNOW_FIELD_AT(FilterState, height, 72);
SNOW_FIELD_AT(FilterState, screenPitch, 76);
SNOW_FIELD_AT(FilterState, mirrorBound, 80);
SNOW_FIELD_AT(FilterState, mirrorId, 84);
SNOW_FIELD_AT(FilterState, mirrorX, 88);
SNOW_FIELD_AT(FilterState, mirrorY, 92);
SNOW_FIELD_AT(FilterState, mirrorPitch, 96);
SNOW_FIELD_AT(FilterState, mirrorMode, 100);
SNOW_FIELD_AT(FilterState, hasMmx, 104);
SNOW_FIELD_AT(FilterState, hasStreamingStores, 108);
SNOW_FIELD_AT(FilterState, hasAmdExtensions, 112);
SNOW_FIELD_AT(FilterState, windSpread, 116);
SNOW_FIELD_AT(FilterState, fallSpeed, 120);
static_assert(sizeof(FilterState) == 124, "FilterState has 31 fields");

// SnowLayer: the region, the group tables of 16 entries, the clip, the
// flake arrays.
SNOW_FIELD_AT(SnowLayer, regionMask, 0);
SNOW_FIELD_AT(SnowLayer, regionX, 4);
SNOW_FIELD_AT(SnowLayer, regionY, 8);
SNOW_FIELD_AT(SnowLayer, regionWidth, 12);
SNOW_FIELD_AT(SnowLayer, regionHeight, 16);
SNOW_FIELD_AT(SnowLayer, regionOpacity, 20);
SNOW_FIELD_AT(SnowLayer, regionDefaulted, 24);
SNOW_FIELD_AT(SnowLayer, groupCount, 28);
SNOW_FIELD_AT(SnowLayer, flakeCount, 32);
SNOW_FIELD_AT(SnowLayer, groupOpacity, 36);
SNOW_FIELD_AT(SnowLayer, groupImage, 100);
SNOW_FIELD_AT(SnowLayer, groupSize, 164);
SNOW_FIELD_AT(SnowLayer, clipLeft, 228);
SNOW_FIELD_AT(SnowLayer, clipTop, 232);
SNOW_FIELD_AT(SnowLayer, clipRight, 236);
SNOW_FIELD_AT(SnowLayer, clipBottom, 240);
SNOW_FIELD_AT(SnowLayer, groupFlakes, 244);
static_assert(sizeof(SnowLayer) == 308, "SnowLayer ends with 16 flake array pointers");

// Flake: eight 32-bit integers.
SNOW_FIELD_AT(Flake, x, 0);
SNOW_FIELD_AT(Flake, y, 4);
SNOW_FIELD_AT(Flake, dx, 8);
SNOW_FIELD_AT(Flake, dy, 12);
SNOW_FIELD_AT(Flake, prevX, 16);
SNOW_FIELD_AT(Flake, prevY, 20);
SNOW_FIELD_AT(Flake, opacity, 24);
SNOW_FIELD_AT(Flake, delay, 28);
static_assert(sizeof(Flake) == 32, "Flake is eight 32-bit integers");

// FlakeImage: the alpha bytes, width, height.
SNOW_FIELD_AT(FlakeImage, alpha, 0);
SNOW_FIELD_AT(FlakeImage, width, 4);
SNOW_FIELD_AT(FlakeImage, height, 8);
static_assert(sizeof(FlakeImage) == 12, "FlakeImage is a pointer and two integers");

#undef SNOW_FIELD_AT

#endif
