// Entry points that native (Linux) builds of revi.vov export besides the
// engine's four (as are snow/native_frame_drawing.h, snow/native_clock.h and
// snow/native_flake_counts.h): a previewer keeps checkpoints of a running
// scene in memory and resumes from one with the frames it would have drawn.
// The Windows DLL has no such entries.
//
// What a checkpoint holds: everything of the filter that a later frame,
// command or hook reads: the filter's record (run state, pause, the frame
// clock's next tick, wind, mirror binding, the shown layers), the 16
// layers with their region masks, clips and flake arrays, the 16 flake
// images, the coverage map, the screen and mirror extents, the saved
// priority, and what the frame tick remembers (frame drawing, whether the
// overlay holds the screen). The coverage summary and the row copier and
// flake kernel are not stored: the first is rebuilt from the map, the
// others are chosen again from the stored processor flags, as the filter
// chose them when it was made. Work buffers that a frame fills and empties
// (the band notes, the restore counts) are not state.
//
// What it does not hold, because the engine owns it: the pixels of the
// overlay, the screen surface and the mirror, the surface ids, the timer,
// the Random source and the clock. A checkpoint holds the ids and the timer
// handle as numbers and no pointer: restoring asks the host for the bits of
// each surface id the filter held (GetSurfaceBits and GetSurfaceSize, which
// the host sees as calls) and binds to them. So the host must be in the
// state it was in at the save before the restore: the same ids naming
// surfaces of the same sizes (their pixels as they were, for the same
// frames), the filter's timer under the same handle, the same Random
// position and clock. A checkpoint is for the same build of the module on
// the same machine; it records the build's record sizes and is refused by
// another.
#ifndef SNOW_NATIVE_FILTER_SNAPSHOT_H
#define SNOW_NATIVE_FILTER_SNAPSHOT_H

#include <cstdint>

extern "C" {
// Writes the filter's state into buffer when capacity holds it, and returns
// its size in bytes either way (so a first call with capacity 0 asks the
// size); 0 when the filter has no state. Changes nothing in the filter and
// makes no host call.
typedef uint64_t (*SnowSaveFilterStateFn)(void* buffer, uint64_t capacity);
// Replaces the filter's state by the one saved in buffer (size bytes) and
// returns 0; returns -1 and leaves the filter as it was for a buffer that
// is not a whole checkpoint of this build, for a filter without state or
// of another screen size, when a surface the checkpoint names is missing or
// smaller than it was, or when the heap cannot hold the state. Makes no
// host call other than GetSurfaceBits and GetSurfaceSize.
typedef int32_t (*SnowRestoreFilterStateFn)(const void* buffer, uint64_t size);
}

// The names under which the module exports them.
inline constexpr const char* kSnowSaveFilterStateExport = "SnowSaveFilterState";
inline constexpr const char* kSnowRestoreFilterStateExport = "SnowRestoreFilterState";

#endif
