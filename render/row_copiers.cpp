#include "render/row_copiers.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "plugin/compiler.h"
#include "plugin/filter_state.h"

#if defined(__i386__) || defined(__x86_64__)
#define SNOW_HAVE_MMX_CODE 1
#else
#define SNOW_HAVE_MMX_CODE 0
#endif

RowCopier gRowCopier = CopyRowsPlain;
RowCopier gCachedRowCopier = CopyRowsPlain;

namespace {

// The rectangle after clipping to the screen, with the byte offsets of its
// first rows. Only the destination is clipped; the source keeps its place.
struct ClippedRows {
  bool empty;
  bool endsAtRightEdge;  // the last column is the screen's last column
  int32_t width;
  int32_t height;
  uintptr_t dstOffset;
  uintptr_t srcOffset;
};

// Rectangles that start left of or above the screen are cut at the edge,
// and the source start moves by the same cut so that the picture stays in
// place and nothing before the source's first pixel is read.
// A source position moved past the 32-bit range by the cut lies in no
// buffer, so such a rectangle is empty as well.
ClippedRows ClipToScreen(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcXIn,
                         int32_t srcYIn, int32_t dstPitch, int32_t srcPitch) {
  ClippedRows rows = {true, false, 0, 0, 0, 0};
  if (gState == nullptr || width <= 0 || height <= 0) return rows;
  int64_t srcX = srcXIn, srcY = srcYIn;
  if (x < 0) {
    width += x;
    if (width <= 0) return rows;
    srcX -= x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    if (height <= 0) return rows;
    srcY -= y;
    y = 0;
  }
  if (srcX > INT32_MAX || srcY > INT32_MAX) return rows;
  if (x >= gState->width || y >= gState->height) return rows;
  if (width > gState->width - x) width = gState->width - x;
  if (height > gState->height - y) height = gState->height - y;
  if (width <= 0 || height <= 0 || srcX < 0 || srcY < 0) return rows;
  rows.empty = false;
  rows.endsAtRightEdge = width == gState->width - x;
  rows.width = width;
  rows.height = height;
  // Offsets are pointer-wide: on 64-bit builds a product in 32 bits would
  // wrap before it reaches the pointer.
  rows.dstOffset = static_cast<uintptr_t>(y) * static_cast<uint32_t>(dstPitch) + 3u * static_cast<uintptr_t>(x);
  rows.srcOffset = static_cast<uintptr_t>(srcY) * static_cast<uint32_t>(srcPitch) + 3u * static_cast<uintptr_t>(srcX);
  return rows;
}

#if SNOW_HAVE_MMX_CODE
// Only the processor probe lets these run, and only functions whose names
// end in Mmx, Streaming or Sse2 may hold instructions above the i586
// baseline of the Windows module (tests/pe_check scans it for them).

// MOVQ through mm0 to mm2: the three 8-byte words of a block of 8 pixels
// at a time (the restores and refreshes copy whole blocks, a few to a row,
// so the loop's own steps weigh as much as the moves), then the words left
// one at a time. Source and destination never overlap, so the order of
// the moves within a block does not show.
__attribute__((target("mmx"))) void WordRowsMmx(uint8_t* dst, const uint8_t* src, uint32_t words, int32_t height,
                                                int32_t dstPitch, int32_t srcPitch) {
  for (int32_t r = 0; r < height; ++r) {
    uint32_t i = 0;
    for (; i + 3u <= words; i += 3u) {
      __asm__ volatile(
          "movq (%0), %%mm0\n\tmovq 8(%0), %%mm1\n\tmovq 16(%0), %%mm2\n\t"
          "movq %%mm0, (%1)\n\tmovq %%mm1, 8(%1)\n\tmovq %%mm2, 16(%1)"
          :
          : "r"(src + 8u * i), "r"(dst + 8u * i)
          : "mm0", "mm1", "mm2", "memory");
    }
    for (; i < words; ++i) {
      __asm__ volatile("movq (%0), %%mm0\n\tmovq %%mm0, (%1)"
                       :
                       : "r"(src + 8u * i), "r"(dst + 8u * i)
                       : "mm0", "memory");
    }
    dst += dstPitch;
    src += srcPitch;
  }
}

// The same 8-byte words two at a time through XMM registers (MOVDQU), six
// at a time while a row has them, the last odd word with MOVQ: half the
// stores and loads of the MMX copier, with the same bytes. Source and
// destination never overlap, so moving two words at once does not show.
// Built for the 32-bit module too, where the host's stack may be only
// 4-byte aligned: it realigns it before anything of XMM reaches it.
#if defined(__i386__)
__attribute__((target("sse2"), force_align_arg_pointer))
#else
__attribute__((target("sse2")))
#endif
void WordRowsSse2(uint8_t* dst, const uint8_t* src, uint32_t words, int32_t height, int32_t dstPitch,
                  int32_t srcPitch) {
  for (int32_t r = 0; r < height; ++r) {
    uint32_t i = 0;
    for (; i + 6u <= words; i += 6u) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8u * i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8u * i + 16u));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8u * i + 32u));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8u * i), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8u * i + 16u), b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8u * i + 32u), c);
    }
    for (; i + 2u <= words; i += 2u)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8u * i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8u * i)));
    if (i < words)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 8u * i),
                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8u * i)));
    dst += dstPitch;
    src += srcPitch;
  }
}

// MOVQ loads and non-temporal MOVNTQ stores; the closing SFENCE orders the
// streamed stores before the host reads the surface.
__attribute__((target("mmx,sse"))) void WordRowsStreaming(uint8_t* dst, const uint8_t* src, uint32_t words,
                                                      int32_t height, int32_t dstPitch, int32_t srcPitch) {
  for (int32_t r = 0; r < height; ++r) {
    for (uint32_t i = 0; i < words; ++i) {
      __asm__ volatile("movq (%0), %%mm0\n\tmovntq %%mm0, (%1)"
                       :
                       : "r"(src + 8u * i), "r"(dst + 8u * i)
                       : "mm0", "memory");
    }
    dst += dstPitch;
    src += srcPitch;
  }
  __asm__ volatile("sfence" ::: "memory");
}
#endif

// Rows of 1 or 2 pixels hold no whole 8-byte word; the 8-byte copiers move
// such rows byte by byte so that every caller gets its pixels.
void ByteRows(uint8_t* dst, const uint8_t* src, uint32_t bytes, int32_t height, int32_t dstPitch,
              int32_t srcPitch) {
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(dst, src, bytes);
    dst += dstPitch;
    src += srcPitch;
  }
}

// The callers widen every partial copy to the 8-pixel grid, and on a screen
// whose width is not a multiple of 8 the cut at the right edge leaves a last
// block of fewer pixels; the whole-screen copies end there as well. The word
// loops stop at the row's last whole word, so a rectangle that ends at the
// right edge gets the rest of its row byte by byte: no caller loses the
// screen's last pixels. Rows of whole words (every width that is a multiple
// of 8) have no rest, and rectangles that end inside the screen keep the
// word rule.
void CopyRightEdgeRest(uint8_t* dst, const uint8_t* src, const ClippedRows& rows, uint32_t copiedBytes,
                       int32_t dstPitch, int32_t srcPitch) {
  const uint32_t rowBytes = 3u * static_cast<uint32_t>(rows.width);
  if (!rows.endsAtRightEdge || copiedBytes >= rowBytes) return;
  ByteRows(dst + rows.dstOffset + copiedBytes, src + rows.srcOffset + copiedBytes, rowBytes - copiedBytes,
           rows.height, dstPitch, srcPitch);
}

// The word loops of the two 8-byte copiers; without MMX code (builds for
// other processors) there are none, and the words go byte by byte.
using WordRows = void (*)(uint8_t* dst, const uint8_t* src, uint32_t words, int32_t height, int32_t dstPitch,
                          int32_t srcPitch);
#if SNOW_HAVE_MMX_CODE
constexpr WordRows kMmxWordRows = WordRowsMmx;
constexpr WordRows kStreamingWordRows = WordRowsStreaming;
constexpr WordRows kSse2WordRows = WordRowsSse2;
#else
constexpr WordRows kMmxWordRows = nullptr;
constexpr WordRows kStreamingWordRows = nullptr;
constexpr WordRows kSse2WordRows = nullptr;
#endif

// What the two 8-byte copiers share: clip, move the whole 8-byte words of
// each row through wordRows, rows without a whole word byte by byte, and
// the rest of rows that end at the right edge.
void CopyEightByteWords(WordRows wordRows, uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                        const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch, int32_t srcPitch) {
  const ClippedRows rows = ClipToScreen(x, y, width, height, srcX, srcY, dstPitch, srcPitch);
  if (rows.empty) return;
  const uint32_t words = (3u * static_cast<uint32_t>(rows.width)) >> 3;
  if (words == 0) {
    ByteRows(dst + rows.dstOffset, src + rows.srcOffset, 3u * rows.width, rows.height, dstPitch, srcPitch);
    return;
  }
  if (wordRows != nullptr) {
    wordRows(dst + rows.dstOffset, src + rows.srcOffset, words, rows.height, dstPitch, srcPitch);
  } else {
    ByteRows(dst + rows.dstOffset, src + rows.srcOffset, 8u * words, rows.height, dstPitch, srcPitch);
  }
  CopyRightEdgeRest(dst, src, rows, 8u * words, dstPitch, srcPitch);
}

}  // namespace

void CopyRowsStreaming(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                       const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch,
                       int32_t srcPitch) {
  CopyEightByteWords(kStreamingWordRows, dst, x, y, width, height, src, srcX, srcY, dstPitch, srcPitch);
}

void CopyRowsMmx(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                 const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch,
                 int32_t srcPitch) {
  CopyEightByteWords(kMmxWordRows, dst, x, y, width, height, src, srcX, srcY, dstPitch, srcPitch);
}

void CopyRowsSse2(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                  const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch,
                  int32_t srcPitch) {
  CopyEightByteWords(kSse2WordRows, dst, x, y, width, height, src, srcX, srcY, dstPitch, srcPitch);
}

void CopyRowsPlain(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                   const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch,
                   int32_t srcPitch) {
  const ClippedRows rows = ClipToScreen(x, y, width, height, srcX, srcY, dstPitch, srcPitch);
  if (rows.empty) return;
  const uint32_t words = (3u * static_cast<uint32_t>(rows.width)) >> 2;
  uint8_t* d = dst + rows.dstOffset;
  const uint8_t* s = src + rows.srcOffset;
  for (int32_t r = 0; r < rows.height; ++r) {
    for (uint32_t i = 0; i < words; ++i) {
      uint32_t v;
      std::memcpy(&v, s + 4u * i, 4);
      std::memcpy(d + 4u * i, &v, 4);
    }
    d += dstPitch;
    s += srcPitch;
  }
  CopyRightEdgeRest(dst, src, rows, 4u * words, dstPitch, srcPitch);
}

RowCopier ChooseRowCopier(const FilterState& state) {
  if (state.hasStreamingStores) return CopyRowsStreaming;
  if (state.hasMmx) return CopyRowsMmx;
  return CopyRowsPlain;
}

RowCopier CachedRowCopierOf(RowCopier copier, bool sse2) {
  if (copier != CopyRowsStreaming && copier != CopyRowsMmx) return copier;
  return sse2 ? CopyRowsSse2 : CopyRowsMmx;
}

void SwapRows(uint8_t* first, int32_t x, int32_t y, int32_t width, int32_t height,
              uint8_t* second, int32_t secondX, int32_t secondY, int32_t firstPitch,
              int32_t secondPitch) {
  const ClippedRows rows =
      ClipToScreen(x, y, width, height, secondX, secondY, firstPitch, secondPitch);
  if (rows.empty) return;
  uint8_t* a = first + rows.dstOffset;
  uint8_t* b = second + rows.srcOffset;
  // Three bytes a pixel, exchanged as bytes: nothing beyond the last
  // pixel of either row is read or written, even without row padding.
  const uint32_t bytes = 3u * static_cast<uint32_t>(rows.width);
  for (int32_t r = 0; r < rows.height; ++r) {
    for (uint32_t i = 0; i < bytes; ++i) {
      const uint8_t t = a[i];
      a[i] = b[i];
      b[i] = t;
    }
    a += firstPitch;
    b += secondPitch;
  }
}
