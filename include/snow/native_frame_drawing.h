// An entry point that native (Linux) builds of revi.vov export besides the
// engine's four, for a previewer that plays a scene up to a later frame as
// fast as it can: the frames it does not show may move the flakes without
// drawing them. The Windows DLL has no such entry; its frames always draw.
#ifndef SNOW_NATIVE_FRAME_DRAWING_H
#define SNOW_NATIVE_FRAME_DRAWING_H

#include <cstdint>

extern "C" {
// movesOnly not 0: the frames from now on move, fade and respawn every
// flake as drawn frames do (the same Random calls, the same flake fields)
// but draw none, and leave the overlay as the restore pass of a drawn frame
// would; 0: they draw again (the default). The next drawn frame gives the
// same bytes as if every frame had drawn, provided that only frames run
// while the flakes only move: no command, no drawing hook, no change to the
// screen surface. So a host sets it for the frames of a wait but the last,
// and sets 0 before the last one, after which the steps of the scene run.
typedef void (*SnowSetFrameDrawingFn)(int32_t movesOnly);
}

// The name under which the module exports its SnowSetFrameDrawingFn.
inline constexpr const char* kSnowSetFrameDrawingExport = "SnowSetFrameDrawing";

#endif
