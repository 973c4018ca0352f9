#include "plugin/mmx_state.h"

#include "plugin/compiler.h"
#include "plugin/filter_state.h"

MmxRelease ChooseMmxRelease(const FilterState& state) {
  if (state.hasAmdExtensions == 1) return MmxRelease::Femms;
  if (state.hasStreamingStores == 1 || state.hasMmx == 1) return MmxRelease::Emms;
  return MmxRelease::None;
}

MmxRelease gMmxRelease = MmxRelease::None;

void EndMmx() {
  if (gState == nullptr) return;
  const MmxRelease release = gMmxRelease;
#if defined(__i386__) || defined(__x86_64__)
  if (release == MmxRelease::Femms) {
    __asm__ volatile(".byte 0x0f, 0x0e" ::: "memory");  // FEMMS
  } else if (release == MmxRelease::Emms) {
    __asm__ volatile("emms" ::: "memory");
  }
#else
  (void)release;
#endif
}
