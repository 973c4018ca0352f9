// The SSSE3 compositing kernel. Built with -mssse3 (see render/CMakeLists.txt);
// it includes nothing but the kernel body and the record it is handed.
#include <tmmintrin.h>

#include "render/flake_kernel_body.h"
#include "render/flake_kernels.h"

namespace {

// One PSHUFB per group of lanes: 0 0 0 1 1 1 2 2 | 2 3 3 3 4 4 4 5 | 5 5 6 6 6 7 7 7.
struct ExpandSsse3 {
  static constexpr bool kSixteenPixelSteps = false;
  static SNOW_KERNEL_INLINE Spread Apply(__m128i v) {
    Spread s;
    s.lanes[0] = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5));
    s.lanes[1] = _mm_shuffle_epi8(v, _mm_setr_epi8(4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11));
    s.lanes[2] = _mm_shuffle_epi8(v, _mm_setr_epi8(10, 11, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15));
    return s;
  }
};

}  // namespace

SNOW_KERNEL_ENTRY void DrawFlakeRowsSsse3(const FlakeRows& rows) { DrawFlakeRowsWith<ExpandSsse3>(rows); }
