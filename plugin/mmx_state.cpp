#include "plugin/mmx_state.h"

#include "plugin/filter_state.h"

void EndMmx() {
  if (gState == nullptr) return;
#if defined(__i386__) || defined(__x86_64__)
  if (gState->hasAmdExtensions == 1) {
    __asm__ volatile(".byte 0x0f, 0x0e" ::: "memory");  // FEMMS
  } else if (gState->hasStreamingStores == 1 || gState->hasMmx == 1) {
    __asm__ volatile("emms" ::: "memory");
  }
#endif
}
