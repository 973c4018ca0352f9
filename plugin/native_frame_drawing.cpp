// The native module's frames without drawing, for a previewer
// (snow/native_frame_drawing.h).
#include "snow/native_frame_drawing.h"

#include "anim/frame_tick.h"

extern "C" __attribute__((visibility("default"))) void SnowSetFrameDrawing(int32_t movesOnly) {
  SetFrameDrawing(movesOnly != 0 ? FrameDrawing::MovesOnly : FrameDrawing::Full);
}
