// Copying and exchanging rectangles of 24-bit pixels between the screen
// surface and the overlay.
//
// All routines clip the destination (for SwapRows: the first rectangle)
// against the screen size; the source keeps the position it was given.
#ifndef SNOW_RENDER_ROW_COPIERS_H
#define SNOW_RENDER_ROW_COPIERS_H

#include <cstdint>

struct FilterState;

typedef void (*RowCopier)(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                          const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch,
                          int32_t srcPitch);

// The copier of the whole-screen copies (the start's and the stop's).
extern RowCopier gRowCopier;
// The copier of the copies that the drawing reads back at once: the restore
// pass of a frame and the refresh of a redraw. Their stores must stay in
// the caches, so where gRowCopier moves 8-byte words (streamed past the
// caches or not) this is the SSE2 copier of the same words where SSE2
// runs, else the MMX copier; otherwise gRowCopier itself. Setting it to
// gRowCopier sends every copy through gRowCopier (tests, benchmarks).
extern RowCopier gCachedRowCopier;

// 8-byte words through an MMX register, stored with MOVNTQ.
void CopyRowsStreaming(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                       const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch,
                       int32_t srcPitch);
// 8-byte words through an MMX register (MOVQ).
void CopyRowsMmx(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                 const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch,
                 int32_t srcPitch);
// The same 8-byte words as CopyRowsMmx, two at a time through an XMM
// register (MOVDQU), so the same bytes for every rectangle.
void CopyRowsSse2(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                  const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch,
                  int32_t srcPitch);
// 4-byte words through an ordinary register.
void CopyRowsPlain(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                   const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch,
                   int32_t srcPitch);

// The first variant whose processor features the state reports.
RowCopier ChooseRowCopier(const FilterState& state);
// The copier of the same words as copier whose stores go through the caches:
// for the two 8-byte copiers CopyRowsSse2 where SSE2 runs (sse2, the
// probed feature), else CopyRowsMmx; any other copier itself
// (CopyRowsPlain moves 4-byte words and copies other bytes of rows that
// are not whole 8-byte words, so nothing of other words stands in for it).
RowCopier CachedRowCopierOf(RowCopier copier, bool sse2);

// Exchanges the three bytes of every pixel of the two rectangles.
void SwapRows(uint8_t* first, int32_t x, int32_t y, int32_t width, int32_t height,
              uint8_t* second, int32_t secondX, int32_t secondY, int32_t firstPitch,
              int32_t secondPitch);

// Widening to the screen's 8-pixel grid, used by every partial copy so that
// the 8-byte copiers move whole rows.
inline int32_t WidenLeft(int32_t left) { return left & ~7; }
inline int32_t WidenWidth(int32_t left, int32_t width) {
  return static_cast<int32_t>((static_cast<uint32_t>(left & 7) + static_cast<uint32_t>(width) + 7u) & ~7u);
}

#endif
