// The body of the XMM compositing kernels, included only by the kernel
// files, each built for its own instruction set. Everything here has
// internal linkage and is forced inline, so that no routine compiled for
// one kernel's instructions is shared with another file, and no vector
// value is passed through a call. Expand is the kernel's way of spreading
// eight 16-bit values, one per pixel, over the 24 byte lanes of the pixels;
// where its kSixteenPixelSteps holds, it also blends sixteen pixels under
// masks at once (BlendSixteenUnderMasks, with BlendEightUnderMasks's
// arguments), which rows without the map take while they have them.
//
// Eight pixels a step: a = (alpha x opacity) >> 8 as a 16-bit product, a
// fading step per layer in front as PMULHUW((m x regionOpacity) XOR 0xFF00,
// a), and the blend of each byte b as 255 - (((255 - b) x (255 - a)) >> 8),
// the per-byte form of the packed blend, equal to it for a in 0..255; the
// product, below 2^16, is taken as PMULHUW((255 - b) << 8, 255 - a).
#ifndef SNOW_RENDER_FLAKE_KERNEL_BODY_H
#define SNOW_RENDER_FLAKE_KERNEL_BODY_H

#include <emmintrin.h>

#include <cstdint>

#include "plugin/compiler.h"
#include "render/flake_rows.h"

#define SNOW_KERNEL_INLINE inline __attribute__((always_inline))

namespace {

constexpr int32_t kStep = 8;

struct Spread {
  __m128i lanes[3];  // lanes 0..7, 8..15, 16..23 of the pixels' bytes
};

// The masks in front, lowest layer first as every pixel takes them, with
// what a step needs of each already in registers' form.
struct FrontMask {
  const uint8_t* bytes;
  int64_t rowIndex;  // index of the byte under the current row's first pixel
  int32_t pitch;
  __m128i bit;       // the layer's coverage bit in every lane
  uint32_t bitWord;  // the same bit, once
  __m128i strength;  // its region opacity in every 16-bit lane
};
struct Front {
  __m128i bits;  // every layer's bit, in every lane
  int count;
  FrontMask masks[kLayerCount];
};

SNOW_KERNEL_INLINE void GatherFront(const FlakeRows& rows, Front* front) {
  front->bits = _mm_set1_epi32(static_cast<int>(rows.front));
  front->count = 0;
  for (uint32_t layers = rows.front; layers != 0; layers &= layers - 1u) {
    const int m = __builtin_ctz(layers);
    FrontMask& mask = front->masks[front->count++];
    mask.bytes = rows.frontMask[m];
    mask.rowIndex = rows.frontMaskIndex[m];
    mask.pitch = rows.frontMaskPitch[m];
    mask.bit = _mm_set1_epi32(static_cast<int>(1u << m));
    mask.bitWord = 1u << m;
    mask.strength = _mm_set1_epi16(static_cast<short>(rows.frontOpacity[m]));
  }
}

// The alpha of eight pixels after the layers in front. words0/words1 are
// the pixels' coverage words, column the first pixel's place in the row.
SNOW_KERNEL_INLINE __m128i FadeInFront(__m128i a, __m128i words0, __m128i words1, const Front& front,
                                       int32_t column) {
  const __m128i zero = _mm_setzero_si128();
  // Excluded pixels take no part, so no mask byte is read for them.
  const __m128i f0 = _mm_andnot_si128(_mm_srai_epi32(words0, 31), _mm_and_si128(words0, front.bits));
  const __m128i f1 = _mm_andnot_si128(_mm_srai_epi32(words1, 31), _mm_and_si128(words1, front.bits));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(f0, f1), zero)) == 0xFFFF) return a;
  for (int i = 0; i < front.count; ++i) {
    const FrontMask& mask = front.masks[i];
    const __m128i has = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_and_si128(f0, mask.bit), mask.bit),
                                        _mm_cmpeq_epi32(_mm_and_si128(f1, mask.bit), mask.bit));
    const int hasLanes = _mm_movemask_epi8(has);
    if (hasLanes == 0) continue;
    const int64_t at = mask.rowIndex + column;
    __m128i bytes;
    if (hasLanes == 0xFFFF) {
      // Every pixel lies on the mask: its eight bytes are in it.
      bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask.bytes + at));
    } else {
      // At the mask's edge only the bytes under covered pixels are read.
      uint8_t picked[kStep] = {0, 0, 0, 0, 0, 0, 0, 0};
      for (int p = 0; p < kStep; ++p)
        if ((hasLanes >> (2 * p)) & 1) picked[p] = mask.bytes[at + p];
      bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(picked));
    }
    const __m128i factor = _mm_xor_si128(_mm_mullo_epi16(_mm_unpacklo_epi8(bytes, zero), mask.strength),
                                         _mm_set1_epi16(static_cast<short>(0xFF00)));
    const __m128i faded = _mm_mulhi_epu16(factor, a);
    a = hasLanes == 0xFFFF ? faded : _mm_or_si128(_mm_and_si128(has, faded), _mm_andnot_si128(has, a));
  }
  return a;
}

// One fading step of eight pixels, by the eight mask bytes in the low half
// of bytes.
SNOW_KERNEL_INLINE __m128i FadeByMask(__m128i a, __m128i bytes, __m128i strength) {
  const __m128i factor = _mm_xor_si128(_mm_mullo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), strength),
                                       _mm_set1_epi16(static_cast<short>(0xFF00)));
  return _mm_mulhi_epu16(factor, a);
}

// The alpha of eight pixels that share one coverage word, word, not
// excluded: each mask in front whose bit the word holds fades all eight,
// with the mask's bytes under them, exactly as FadeInFront fades pixels
// that all lie on a mask.
SNOW_KERNEL_INLINE __m128i FadeAllInFront(__m128i a, uint32_t word, const Front& front, int32_t column) {
  for (int i = 0; i < front.count; ++i) {
    const FrontMask& mask = front.masks[i];
    if ((word & mask.bitWord) == 0) continue;
    a = FadeByMask(a, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask.bytes + mask.rowIndex + column)),
                   mask.strength);
  }
  return a;
}

// (alpha x opacity) >> 8 for eight pixels.
SNOW_KERNEL_INLINE __m128i AlphaOfEight(const uint8_t* alpha, __m128i opacity) {
  const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha)), _mm_setzero_si128());
  return _mm_srli_epi16(_mm_mullo_epi16(a, opacity), 8);
}

// Blends eight pixels (24 bytes at pixel) towards white by their alphas a;
// the pixels of excluded (all ones in a pixel's 16-bit lane, excludedLanes
// its byte mask) keep their bytes.
template <typename Expand>
SNOW_KERNEL_INLINE void BlendTowardsWhiteEight(uint8_t* pixel, __m128i a, __m128i excluded, int excludedLanes) {
  const __m128i zero = _mm_setzero_si128();
  const Spread k = Expand::Apply(_mm_xor_si128(a, _mm_set1_epi16(0xFF)));  // 255 - a per pixel
  const __m128i allOnes = _mm_set1_epi8(-1);
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
  const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 16));
  // 255 - b in the upper byte of each lane: PMULHUW then gives
  // ((255 - b) x (255 - a)) >> 8 without a shift.
  const __m128i invertedLow = _mm_xor_si128(low, allOnes);
  const __m128i invertedHigh = _mm_xor_si128(high, allOnes);
  const __m128i t0 = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, invertedLow), k.lanes[0]);
  const __m128i t1 = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, invertedLow), k.lanes[1]);
  const __m128i t2 = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, invertedHigh), k.lanes[2]);
  __m128i outLow = _mm_xor_si128(_mm_packus_epi16(t0, t1), allOnes);
  __m128i outHigh = _mm_xor_si128(_mm_packus_epi16(t2, t2), allOnes);
  if (excludedLanes != 0) {
    // Excluded pixels keep their bytes.
    const Spread keep = Expand::Apply(excluded);
    const __m128i keepLow = _mm_packs_epi16(keep.lanes[0], keep.lanes[1]);
    const __m128i keepHigh = _mm_packs_epi16(keep.lanes[2], keep.lanes[2]);
    outLow = _mm_or_si128(_mm_and_si128(keepLow, low), _mm_andnot_si128(keepLow, outLow));
    outHigh = _mm_or_si128(_mm_and_si128(keepHigh, high), _mm_andnot_si128(keepHigh, outHigh));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), outLow);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel + 16), outHigh);
}

// Blends eight pixels (24 bytes at pixel) with their alpha bytes and their
// coverage words.
template <typename Expand>
SNOW_KERNEL_INLINE void BlendEightThroughMap(uint8_t* pixel, const uint8_t* alpha, const uint32_t* coverage,
                                             const Front& front, int32_t column, __m128i opacity) {
  __m128i a = AlphaOfEight(alpha, opacity);
  const __m128i words0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage));
  const __m128i words1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + 4));
  // Most steps lie wholly inside a region or outside every one, under one
  // coverage word: a look at that word decides for all eight pixels.
  const __m128i first = _mm_shuffle_epi32(words0, 0);
  if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(words0, first), _mm_cmpeq_epi32(words1, first))) == 0xFFFF) {
    const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(words0));
    if ((word & kCoverageExcluded) != 0) return;
    if (front.count != 0) a = FadeAllInFront(a, word, front, column);
    BlendTowardsWhiteEight<Expand>(pixel, a, _mm_setzero_si128(), 0);
    return;
  }
  const __m128i excluded = _mm_packs_epi32(_mm_srai_epi32(words0, 31), _mm_srai_epi32(words1, 31));
  const int excludedLanes = _mm_movemask_epi8(excluded);
  if (excludedLanes == 0xFFFF) return;
  if (front.count != 0) a = FadeInFront(a, words0, words1, front, column);
  BlendTowardsWhiteEight<Expand>(pixel, a, excluded, excludedLanes);
}

// Blends eight pixels (24 bytes at pixel) with their alpha bytes, each
// faded by the count masks in front of every pixel, whose bytes under the
// eight lie at maskBytes[i].
template <typename Expand>
SNOW_KERNEL_INLINE void BlendEightUnderMasks(uint8_t* pixel, const uint8_t* alpha, int count,
                                             const uint8_t* const* maskBytes, const __m128i* strength,
                                             __m128i opacity) {
  __m128i a = AlphaOfEight(alpha, opacity);
  for (int i = 0; i < count; ++i)
    a = FadeByMask(a, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(maskBytes[i])), strength[i]);
  BlendTowardsWhiteEight<Expand>(pixel, a, _mm_setzero_si128(), 0);
}

// The next row lies a screen's width further on, too far for the
// processor to fetch it ahead by itself; a hint only, it reads nothing.
SNOW_KERNEL_INLINE void PrefetchRow(const uint8_t* pixels, int32_t bytes) {
  for (int32_t b = 0; b < bytes; b += 64) _mm_prefetch(reinterpret_cast<const char*>(pixels + b), _MM_HINT_T0);
}

// The rows of a flake through the coverage map. The record's fields are
// taken into locals first: every store to the overlay may alias the
// record, so read through it they would be loaded again for every row.
template <typename Expand>
SNOW_KERNEL_INLINE void DrawRowsThroughMap(const FlakeRows& rows, Front& front) {
  const __m128i opacity = _mm_set1_epi16(static_cast<short>(rows.opacity));
  const intptr_t pixelPitch = rows.pixelPitch, alphaPitch = rows.alphaPitch, coveragePitch = rows.coveragePitch;
  const int32_t width = rows.width, height = rows.height;
  const int32_t whole = width & ~(kStep - 1);
  const int32_t rest = width - whole;
  uint8_t* const pixels0 = rows.pixels;
  const uint8_t* const alpha0 = rows.alpha;
  const uint32_t* const coverage0 = rows.coverage;
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* const pixel = pixels0 + r * pixelPitch;
    const uint8_t* const alpha = alpha0 + r * alphaPitch;
    const uint32_t* const coverage = coverage0 + r * coveragePitch;
    if (r + 1 < height) {
      PrefetchRow(pixel + pixelPitch, 3 * width);
      PrefetchRow(reinterpret_cast<const uint8_t*>(coverage + coveragePitch), 4 * width);
    }
    for (int32_t c = 0; c < whole; c += kStep)
      BlendEightThroughMap<Expand>(pixel + 3 * c, alpha + c, coverage + c, front, c, opacity);
    if (rest != 0) {
      // The last pixels of the row go through a step of their own in
      // buffers of eight, so that nothing past the row is read or written.
      // The padding pixels have coverage word 0: no mask byte is read for
      // them.
      uint8_t pixels[3 * kStep] = {};
      uint8_t alphas[kStep] = {};
      uint32_t words[kStep] = {};
      __builtin_memcpy(pixels, pixel + 3 * whole, static_cast<size_t>(3 * rest));
      __builtin_memcpy(alphas, alpha + whole, static_cast<size_t>(rest));
      __builtin_memcpy(words, coverage + whole, static_cast<size_t>(rest) * 4u);
      BlendEightThroughMap<Expand>(pixels, alphas, words, front, whole, opacity);
      __builtin_memcpy(pixel + 3 * whole, pixels, static_cast<size_t>(3 * rest));
    }
    for (int i = 0; i < front.count; ++i) front.masks[i].rowIndex += front.masks[i].pitch;
  }
}

// The rows of a flake without the map: every pixel faded by the masks of
// front, none excluded. kMasks is their count, or -1 for any count: with
// the count fixed the masks' places and strengths stay in registers. No
// step looks at a coverage word, and no row is fetched ahead: the rows
// drawn on come fresh from the copy before them (a frame's restore pass, a
// redraw's refresh), already in the caches, and the hint's loop cost a
// tenth of this path's instructions.
template <typename Expand, int kMasks>
SNOW_KERNEL_INLINE void DrawRowsUnderMasks(const FlakeRows& rows, const Front& front) {
  constexpr int kSlots = kMasks < 0 ? kLayerCount : kMasks > 0 ? kMasks : 1;
  const int count = kMasks < 0 ? front.count : kMasks;
  const __m128i opacity = _mm_set1_epi16(static_cast<short>(rows.opacity));
  const intptr_t pixelPitch = rows.pixelPitch, alphaPitch = rows.alphaPitch;
  const int32_t width = rows.width, height = rows.height;
  const int32_t whole = width & ~(kStep - 1);
  const int32_t rest = width - whole;
  uint8_t* const pixels0 = rows.pixels;
  const uint8_t* const alpha0 = rows.alpha;
  // Every pixel lies on every mask, so the bytes under a row are in it.
  const uint8_t* maskRow[kSlots];
  intptr_t maskPitch[kSlots];
  __m128i strength[kSlots];
  for (int i = 0; i < count; ++i) {
    maskRow[i] = front.masks[i].bytes + front.masks[i].rowIndex;
    maskPitch[i] = front.masks[i].pitch;
    strength[i] = front.masks[i].strength;
  }
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* const pixel = pixels0 + r * pixelPitch;
    const uint8_t* const alpha = alpha0 + r * alphaPitch;
    const bool more = r + 1 < height;
    int32_t c = 0;
    if constexpr (Expand::kSixteenPixelSteps) {
      for (; c + 2 * kStep <= whole; c += 2 * kStep) {
        const uint8_t* bytes[kSlots];
        for (int i = 0; i < count; ++i) bytes[i] = maskRow[i] + c;
        Expand::BlendSixteenUnderMasks(pixel + 3 * c, alpha + c, count, bytes, strength, opacity);
      }
    }
    for (; c < whole; c += kStep) {
      const uint8_t* bytes[kSlots];
      for (int i = 0; i < count; ++i) bytes[i] = maskRow[i] + c;
      BlendEightUnderMasks<Expand>(pixel + 3 * c, alpha + c, count, bytes, strength, opacity);
    }
    if (rest != 0) {
      // The last pixels of the row go through a step of their own in
      // buffers of eight, so that nothing past the row or a mask's bytes
      // under it is read or written.
      uint8_t pixels[3 * kStep] = {};
      uint8_t alphas[kStep] = {};
      uint8_t masks[kSlots][kStep] = {};
      const uint8_t* bytes[kSlots];
      __builtin_memcpy(pixels, pixel + 3 * whole, static_cast<size_t>(3 * rest));
      __builtin_memcpy(alphas, alpha + whole, static_cast<size_t>(rest));
      for (int i = 0; i < count; ++i) {
        __builtin_memcpy(masks[i], maskRow[i] + whole, static_cast<size_t>(rest));
        bytes[i] = masks[i];
      }
      BlendEightUnderMasks<Expand>(pixels, alphas, count, bytes, strength, opacity);
      __builtin_memcpy(pixel + 3 * whole, pixels, static_cast<size_t>(3 * rest));
    }
    // Past the last row a mask's next row may lie outside it.
    if (more)
      for (int i = 0; i < count; ++i) maskRow[i] += maskPitch[i];
  }
}

template <typename Expand>
SNOW_KERNEL_INLINE void DrawFlakeRowsWith(const FlakeRows& rows) {
  Front front;
  GatherFront(rows, &front);
  if (rows.coverage != nullptr) {
    DrawRowsThroughMap<Expand>(rows, front);
    return;
  }
  switch (front.count) {
    case 0: DrawRowsUnderMasks<Expand, 0>(rows, front); break;
    case 1: DrawRowsUnderMasks<Expand, 1>(rows, front); break;
    case 2: DrawRowsUnderMasks<Expand, 2>(rows, front); break;
    case 3: DrawRowsUnderMasks<Expand, 3>(rows, front); break;
    default: DrawRowsUnderMasks<Expand, -1>(rows, front); break;
  }
}
}  // namespace

// The kernels are called from code that may keep the stack only 4-byte
// aligned (the host's thread on 32-bit Windows); they realign it
// themselves before they spill any XMM value.
#if defined(__i386__)
#define SNOW_KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define SNOW_KERNEL_ENTRY
#endif

#endif
