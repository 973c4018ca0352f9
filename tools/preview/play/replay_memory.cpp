#include "tools/preview/play/replay_memory.h"

// Any C library header says whether the library is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace preview {

void KeepFreedMemoryForReplays() {
#if defined(__GLIBC__)
  // 32 MiB is the largest threshold glibc takes on 64-bit systems.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace preview
