// The native module's next frame time, for a host that drives its clock
// (snow/native_frame_due.h).
#include "snow/native_frame_due.h"

#include "anim/frame_tick.h"

extern "C" __attribute__((visibility("default"))) int32_t SnowNextFrameDue(uint32_t* dueMs) {
  return dueMs != nullptr && NextTimerFrameDue(dueMs) ? 1 : 0;
}
