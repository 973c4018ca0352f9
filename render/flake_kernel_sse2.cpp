// The SSE2 compositing kernel. Built with -msse2 (see render/CMakeLists.txt);
// it includes nothing but the kernel body and the record it is handed.
#include "render/flake_kernel_body.h"
#include "render/flake_kernels.h"

namespace {

// PSHUFD picks the two pixels' dwords each half needs, PSHUFLW and PSHUFHW
// the pixels within them: 0 0 0 1 1 1 2 2 | 2 3 3 3 4 4 4 5 | 5 5 6 6 6 7 7 7.
struct ExpandSse2 {
  static constexpr bool kSixteenPixelSteps = false;
  static SNOW_KERNEL_INLINE Spread Apply(__m128i v) {
    Spread s;
    s.lanes[0] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)),
                                                         _MM_SHUFFLE(1, 0, 0, 0)),
                                     _MM_SHUFFLE(2, 2, 1, 1));
    s.lanes[1] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)),
                                                         _MM_SHUFFLE(1, 1, 1, 0)),
                                     _MM_SHUFFLE(1, 0, 0, 0));
    s.lanes[2] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)),
                                                         _MM_SHUFFLE(2, 2, 1, 1)),
                                     _MM_SHUFFLE(1, 1, 1, 0));
    return s;
  }
};

}  // namespace

SNOW_KERNEL_ENTRY void DrawFlakeRowsSse2(const FlakeRows& rows) { DrawFlakeRowsWith<ExpandSse2>(rows); }
