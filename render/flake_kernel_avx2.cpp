// The AVX2 compositing kernel. Built with -mavx2 (see render/CMakeLists.txt);
// it includes nothing but the kernel body and the record it is handed. The
// body's steps of eight pixels are those of the SSSE3 kernel (here in the
// three-operand encoding); rows drawn without the map take sixteen pixels a
// step in YMM registers while a row has them, with the same arithmetic on
// every 16-bit lane, so the same bytes.
#include <immintrin.h>

#include "render/flake_kernel_body.h"
#include "render/flake_kernels.h"

namespace {

// PSHUFB picks each pixel's 16-bit value into its three bytes' lanes, but
// only within a 128-bit half: so VPERMQ first puts the pixels each half
// needs into it. Bytes 0..15 of sixteen pixels hold pixels 0..5, bytes
// 16..31 pixels 5..10, bytes 32..47 pixels 10..15 (byte j: pixel j / 3).
SNOW_KERNEL_INLINE void SpreadSixteen(__m256i v, __m256i lanes[3]) {
  const __m256i first = _mm256_permute4x64_epi64(v, 0x44);   // pixels 0..7 | 0..7
  const __m256i second = _mm256_permute4x64_epi64(v, 0xE9);  // pixels 4..11 | 8..15
  const __m256i third = _mm256_permute4x64_epi64(v, 0xEE);   // pixels 8..15 | 8..15
  lanes[0] = _mm256_shuffle_epi8(first, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5,  //
                                                         4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11));
  lanes[1] = _mm256_shuffle_epi8(second, _mm256_setr_epi8(2, 3, 2, 3, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7,  //
                                                          0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5));
  lanes[2] = _mm256_shuffle_epi8(third, _mm256_setr_epi8(4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11,  //
                                                         10, 11, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15));
}

// ((255 - b) x k) >> 8 for the sixteen bytes at bytes, k in their lanes.
SNOW_KERNEL_INLINE __m256i ScaledInverse(const uint8_t* bytes, __m256i k) {
  const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
  const __m256i inverted = _mm256_slli_epi16(_mm256_xor_si256(b, _mm256_set1_epi16(0xFF)), 8);
  return _mm256_mulhi_epu16(inverted, k);
}

struct ExpandAvx2 {
  // As ExpandSsse3: 0 0 0 1 1 1 2 2 | 2 3 3 3 4 4 4 5 | 5 5 6 6 6 7 7 7.
  static SNOW_KERNEL_INLINE Spread Apply(__m128i v) {
    Spread s;
    s.lanes[0] = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5));
    s.lanes[1] = _mm_shuffle_epi8(v, _mm_setr_epi8(4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11));
    s.lanes[2] = _mm_shuffle_epi8(v, _mm_setr_epi8(10, 11, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15));
    return s;
  }

  static constexpr bool kSixteenPixelSteps = true;

  // BlendEightUnderMasks for sixteen pixels (48 bytes at pixel): a =
  // (alpha x opacity) >> 8, each mask's fading step, then each byte b
  // becomes 255 - (((255 - b) x (255 - a)) >> 8).
  static SNOW_KERNEL_INLINE void BlendSixteenUnderMasks(uint8_t* pixel, const uint8_t* alpha, int count,
                                                        const uint8_t* const* maskBytes, const __m128i* strength,
                                                        __m128i opacity) {
    const __m256i alphas = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha)));
    __m256i a = _mm256_srli_epi16(_mm256_mullo_epi16(alphas, _mm256_broadcastsi128_si256(opacity)), 8);
    for (int i = 0; i < count; ++i) {
      const __m256i bytes = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(maskBytes[i])));
      const __m256i factor = _mm256_xor_si256(_mm256_mullo_epi16(bytes, _mm256_broadcastsi128_si256(strength[i])),
                                              _mm256_set1_epi16(static_cast<short>(0xFF00)));
      a = _mm256_mulhi_epu16(factor, a);
    }
    __m256i k[3];
    SpreadSixteen(_mm256_xor_si256(a, _mm256_set1_epi16(0xFF)), k);  // 255 - a per pixel
    const __m256i t0 = ScaledInverse(pixel, k[0]);
    const __m256i t1 = ScaledInverse(pixel + 16, k[1]);
    const __m256i t2 = ScaledInverse(pixel + 32, k[2]);
    const __m256i allOnes = _mm256_set1_epi8(-1);
    // PACKUSWB packs each 128-bit half: the first two thirds come out as
    // t0's low, t1's low, t0's high and t1's high quadwords.
    const __m256i low = _mm256_xor_si256(_mm256_permute4x64_epi64(_mm256_packus_epi16(t0, t1), 0xD8), allOnes);
    const __m128i high = _mm_xor_si128(
        _mm_packus_epi16(_mm256_castsi256_si128(t2), _mm256_extracti128_si256(t2, 1)), _mm_set1_epi8(-1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixel), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + 32), high);
  }
};

}  // namespace

SNOW_KERNEL_ENTRY void DrawFlakeRowsAvx2(const FlakeRows& rows) { DrawFlakeRowsWith<ExpandAvx2>(rows); }
