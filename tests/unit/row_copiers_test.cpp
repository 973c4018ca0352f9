// The four rectangle copiers, each run directly wherever the processor can
// run it, and the choice that creation makes from the processor's flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "filter_fixture.h"
#include "platform/platform.h"
#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/mmx_state.h"
#include "plugin/processor_features.h"
#include "plugin/processor_table.h"
#include "render/redraw.h"
#include "render/row_copiers.h"
#include "tests/support/processor_support.h"
#include "support/filter_views.h"

namespace {

constexpr uint32_t kMmxBit = 1u << 23;
constexpr uint32_t kSseBit = 1u << 25;
constexpr uint32_t kSse2Bit = 1u << 26;
constexpr uint32_t kAmdExtensionsBit = 1u << 30;

struct Variant {
  const char* name;
  RowCopier copier;
  bool eightByteWords;  // false: 4-byte words
  bool mmxRegisters;    // moves them through the MMX registers
};

const Variant kVariants[] = {
    {"Streaming", CopyRowsStreaming, true, true},
    {"Mmx", CopyRowsMmx, true, true},
    {"Sse2", CopyRowsSse2, true, false},
    {"Plain", CopyRowsPlain, false, false},
};

using Picture = filter_views::PitchedPicture;

Picture MakePicture(int32_t width, int32_t height, int32_t pitch, uint8_t seed) {
  return filter_views::MakePitchedPicture(width, height, pitch, seed, 131, 251);
}

// The part of the destination that a copy must change: rows from dstY on,
// bytes from 3 x dstX on, taken from the source at (srcX, srcY).
struct Changed {
  int32_t dstX, dstY;
  int32_t rows;
  int32_t bytesPerRow;
  int32_t srcX, srcY;
};

// Every destination byte equals the source byte it was copied from inside
// the changed part and keeps its old value everywhere else.
void ExpectCopied(const Picture& dst, const Picture& before, const Picture& src, const Changed& c) {
  int mismatches = 0;
  for (int32_t y = 0; y < dst.height; ++y) {
    for (int32_t b = 0; b < dst.pitch; ++b) {
      const size_t at = static_cast<size_t>(y) * dst.pitch + b;
      const bool inside = y >= c.dstY && y < c.dstY + c.rows && b >= 3 * c.dstX && b < 3 * c.dstX + c.bytesPerRow;
      uint8_t want = before.bytes[at];
      if (inside) {
        const size_t from = static_cast<size_t>(c.srcY + y - c.dstY) * src.pitch + 3 * c.srcX + (b - 3 * c.dstX);
        want = src.bytes[from];
      }
      if (dst.bytes[at] != want && ++mismatches <= 5)
        ADD_FAILURE() << "byte " << b << " of row " << y << (inside ? " (copied)" : " (untouched)") << " is "
                      << int(dst.bytes[at]) << ", want " << int(want);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The copiers clip against the screen in gState; each test gets a screen of
// its own, with the flags probed from this processor as CreateFilter sets
// them, so that EndMmx releases the MMX registers after each copy as every
// caller does. Every test runs each variant that this processor can run.
class RowCopiers : public ::testing::Test {
 protected:
  static constexpr int32_t kScreenWidth = 40;  // pitch 120 = 3 x 40: rows without padding
  static constexpr int32_t kScreenHeight = 20;

  void SetUp() override {
    savedState_ = gState;
    std::memset(static_cast<void*>(&state_), 0, sizeof state_);
    state_.width = kScreenWidth;
    state_.height = kScreenHeight;
    SetProbedFlags(&state_, ProbeProcessorFeatures());
    gState = &state_;
    savedRelease_ = gMmxRelease;
    gMmxRelease = ChooseMmxRelease(state_);
  }
  void TearDown() override {
    gState = savedState_;
    gMmxRelease = savedRelease_;
  }

  template <typename Body>
  void ForEachVariant(Body body) {
    for (const Variant& v : kVariants) {
      if (!RowCopierRunsHere(v.copier)) continue;
      SCOPED_TRACE(v.name);
      variant_ = &v;
      body(v);
    }
  }

  void Copy(Picture& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Picture& src, int32_t srcX,
            int32_t srcY) {
    variant_->copier(dst.bytes.data(), x, y, w, h, src.bytes.data(), srcX, srcY, dst.pitch, src.pitch);
    EndMmx();
  }

  // Bytes a row of w pixels moves in the variant under test.
  int32_t RowBytes(int32_t w) const {
    return variant_->eightByteWords ? 8 * ((3 * w) >> 3) : 4 * ((3 * w) >> 2);
  }

  FilterState state_{};
  FilterState* savedState_ = nullptr;
  MmxRelease savedRelease_ = MmxRelease::None;
  const Variant* variant_ = nullptr;
};

struct CopyCase {
  const char* label;
  int32_t x, y, w, h, srcX, srcY;
  Changed eightByte;  // what the MMX and streaming variants change
  Changed plain;      // what the 4-byte variant changes
};

// Screen 40 x 20; source and destination are screen-sized with pitch 120.
const CopyCase kWordCases[] = {
    {"width 8: 24 bytes a row in every variant", 4, 2, 8, 3, 10, 5, {4, 2, 3, 24, 10, 5}, {4, 2, 3, 24, 10, 5}},
    {"width 12: 32 of 36 bytes, or all 36", 0, 0, 12, 2, 1, 1, {0, 0, 2, 32, 1, 1}, {0, 0, 2, 36, 1, 1}},
    {"whole screen", 0, 0, 40, 20, 0, 0, {0, 0, 20, 120, 0, 0}, {0, 0, 20, 120, 0, 0}},
    {"width 3: one 8-byte word", 5, 5, 3, 2, 5, 5, {5, 5, 2, 8, 5, 5}, {5, 5, 2, 8, 5, 5}},
    {"cut at the right edge: the row to its last byte", 36, 1, 8, 2, 0, 0, {36, 1, 2, 12, 0, 0}, {36, 1, 2, 12, 0, 0}},
    {"width 12 ending at the right edge: all 36 bytes", 28, 3, 12, 2, 0, 0, {28, 3, 2, 36, 0, 0}, {28, 3, 2, 36, 0, 0}},
    {"cut at the bottom edge", 8, 18, 8, 5, 3, 0, {8, 18, 2, 24, 3, 0}, {8, 18, 2, 24, 3, 0}},
    {"cut at both far edges", 32, 16, 100, 100, 0, 0, {32, 16, 4, 24, 0, 0}, {32, 16, 4, 24, 0, 0}},
};

// Rows of 1 or 2 pixels: the 8-byte variants copy them byte by byte; inside
// the screen the 4-byte variant moves its whole words only (none for 1
// pixel, one for 2), and at the right edge it copies the row to its end.
const CopyCase kNarrowCases[] = {
    {"width 1", 7, 3, 1, 4, 2, 9, {7, 3, 4, 3, 2, 9}, {7, 3, 4, 0, 2, 9}},
    {"width 2", 7, 3, 2, 4, 2, 9, {7, 3, 4, 6, 2, 9}, {7, 3, 4, 4, 2, 9}},
    {"width 2 after cutting at the right edge", 38, 0, 16, 1, 0, 0, {38, 0, 1, 6, 0, 0}, {38, 0, 1, 6, 0, 0}},
    {"last pixel of an unpadded buffer", 39, 19, 1, 1, 39, 19, {39, 19, 1, 3, 39, 19}, {39, 19, 1, 3, 39, 19}},
    {"last two pixels of an unpadded buffer", 38, 19, 2, 1, 38, 19, {38, 19, 1, 6, 38, 19}, {38, 19, 1, 6, 38, 19}},
};

// Left of or above the screen: cut at the edge, and the source start moves
// by the same cut, so the picture stays in place.
const CopyCase kNegativeCases[] = {
    {"left of the screen", -3, 2, 11, 2, 5, 0, {0, 2, 2, 24, 8, 0}, {0, 2, 2, 24, 8, 0}},
    {"above the screen", 4, -2, 8, 4, 0, 3, {4, 0, 2, 24, 0, 5}, {4, 0, 2, 24, 0, 5}},
    {"left of and above, source at its own edge", -3, -4, 11, 6, -3, -4, {0, 0, 2, 24, 0, 0}, {0, 0, 2, 24, 0, 0}},
};

TEST_F(RowCopiers, CopyExactlyTheVariantsWords) {
  ForEachVariant([&](const Variant& v) {
    const Picture src = MakePicture(kScreenWidth, kScreenHeight, 120, 17);
    for (const CopyCase& c : kWordCases) {
      SCOPED_TRACE(c.label);
      Picture dst = MakePicture(kScreenWidth, kScreenHeight, 120, 200);
      const Picture before = dst;
      Copy(dst, c.x, c.y, c.w, c.h, src, c.srcX, c.srcY);
      ExpectCopied(dst, before, src, v.eightByteWords ? c.eightByte : c.plain);
    }
  });
}

TEST_F(RowCopiers, NarrowRowsAreCopied) {
  ForEachVariant([&](const Variant& v) {
    const Picture src = MakePicture(kScreenWidth, kScreenHeight, 120, 23);
    for (const CopyCase& c : kNarrowCases) {
      SCOPED_TRACE(c.label);
      Picture dst = MakePicture(kScreenWidth, kScreenHeight, 120, 111);
      const Picture before = dst;
      Copy(dst, c.x, c.y, c.w, c.h, src, c.srcX, c.srcY);
      ExpectCopied(dst, before, src, v.eightByteWords ? c.eightByte : c.plain);
    }
  });
}

TEST_F(RowCopiers, NegativeLeftAndTopKeepThePicture) {
  ForEachVariant([&](const Variant& v) {
    const Picture src = MakePicture(kScreenWidth, kScreenHeight, 120, 29);
    for (const CopyCase& c : kNegativeCases) {
      SCOPED_TRACE(c.label);
      Picture dst = MakePicture(kScreenWidth, kScreenHeight, 120, 7);
      const Picture before = dst;
      Copy(dst, c.x, c.y, c.w, c.h, src, c.srcX, c.srcY);
      ExpectCopied(dst, before, src, v.eightByteWords ? c.eightByte : c.plain);
    }
  });
}

TEST_F(RowCopiers, EmptyRectanglesCopyNothing) {
  struct Empty {
    const char* label;
    int32_t x, y, w, h, srcX, srcY;
  };
  const Empty cases[] = {
      {"width 0", 0, 0, 0, 5, 0, 0},
      {"height 0", 0, 0, 8, 0, 0, 0},
      {"negative width", 8, 0, -8, 5, 0, 0},
      {"negative height", 0, 8, 8, -3, 0, 0},
      {"right of the screen", 40, 0, 8, 5, 0, 0},
      {"below the screen", 0, 20, 8, 5, 0, 0},
      {"wholly left of the screen", -8, 0, 8, 5, 8, 0},
      {"wholly above the screen", 0, -3, 8, 3, 0, 3},
      {"source still left of its buffer after the cut", -3, 0, 11, 2, -5, 0},
      {"source left of its buffer", 0, 0, 8, 2, -1, 0},
      {"source above its buffer", 0, 0, 8, 2, 0, -1},
      // Moving the source by the cut must not overflow the number range.
      {"source column beyond the number range after the cut", -4, 0, 12, 2, INT32_MAX - 1, 0},
      {"source row beyond the number range after the cut", 0, -3, 8, 5, 0, INT32_MAX - 2},
  };
  ForEachVariant([&](const Variant&) {
    const Picture src = MakePicture(kScreenWidth, kScreenHeight, 120, 3);
    for (const Empty& c : cases) {
      SCOPED_TRACE(c.label);
      Picture dst = MakePicture(kScreenWidth, kScreenHeight, 120, 99);
      const std::vector<uint8_t> before = dst.bytes;
      Copy(dst, c.x, c.y, c.w, c.h, src, c.srcX, c.srcY);
      EXPECT_EQ(dst.bytes, before);
    }
  });
}

// The two whole-screen copies of a start and a stop, between the overlay
// (the screen's size and pitch) and a larger screen surface whose origin is
// not 0, 0. The clip is always against the screen size, so copying back to
// the screen surface at (7, 3) is shortened to 33 columns and 17 rows.
TEST_F(RowCopiers, WholeScreenCopiesBetweenPitches) {
  const int32_t surfaceWidth = 50, surfaceHeight = 25, surfacePitch = SurfacePitch(50);  // 152
  const int32_t overlayPitch = SurfacePitch(kScreenWidth);
  ForEachVariant([&](const Variant&) {
    const Picture screen = MakePicture(surfaceWidth, surfaceHeight, surfacePitch, 5);
    Picture overlay = MakePicture(kScreenWidth, kScreenHeight, overlayPitch, 77);
    Picture before = overlay;
    Copy(overlay, 0, 0, kScreenWidth, kScreenHeight, screen, 7, 3);
    ExpectCopied(overlay, before, screen, {0, 0, kScreenHeight, RowBytes(kScreenWidth), 7, 3});

    const Picture snowy = MakePicture(kScreenWidth, kScreenHeight, overlayPitch, 41);
    Picture target = MakePicture(surfaceWidth, surfaceHeight, surfacePitch, 9);
    before = target;
    Copy(target, 7, 3, kScreenWidth, kScreenHeight, snowy, 0, 0);
    // The shortened rows end at the screen's right edge, so every variant
    // copies them to their last byte.
    ExpectCopied(target, before, snowy, {7, 3, kScreenHeight - 3, 3 * (kScreenWidth - 7), 0, 0});
  });
}

// Rectangles that the callers widen to 8-pixel blocks are whole rows in
// every variant: every byte of every pixel arrives.
TEST_F(RowCopiers, WidenedRectanglesCopyWholeRows) {
  const struct {
    int32_t left, width;
  } rects[] = {{0, 1}, {3, 2}, {7, 1}, {9, 14}, {15, 17}, {33, 7}};
  ForEachVariant([&](const Variant&) {
    const Picture src = MakePicture(kScreenWidth, kScreenHeight, 120, 61);
    for (const auto& r : rects) {
      SCOPED_TRACE(::testing::Message() << "left " << r.left << " width " << r.width);
      const int32_t left = WidenLeft(r.left), width = WidenWidth(r.left, r.width);
      EXPECT_EQ(left % 8, 0);
      EXPECT_EQ(width % 8, 0);
      EXPECT_LE(left, r.left);
      EXPECT_GE(left + width, r.left + r.width);
      EXPECT_LT(left + width, r.left + r.width + 8);
      Picture dst = MakePicture(kScreenWidth, kScreenHeight, 120, 150);
      const Picture before = dst;
      Copy(dst, left, 4, width, 3, src, left, 6);
      ExpectCopied(dst, before, src, {left, 4, 3, 3 * width, left, 6});
    }
  });
}

// The SSE2 copier stands in for the MMX one in the restores and refreshes,
// so the two must leave the same bytes for every rectangle: every left
// edge and width from well off the screen to past it, rows cut at the top
// and bottom, on a screen whose width is a multiple of 8 and one whose
// last block is partial (the right edge's rest). Exact-size buffers, so
// the sanitizer build sees any access past them.
TEST_F(RowCopiers, Sse2CopiesTheBytesOfTheMmxCopierForEveryRectangle) {
  if (!RowCopierRunsHere(CopyRowsSse2) || !RowCopierRunsHere(CopyRowsMmx)) GTEST_SKIP() << "no SSE2 or no MMX here";
  for (const int32_t width : {37, 40}) {
    SCOPED_TRACE(width);
    state_.width = width;
    const int32_t pitch = 3 * width + 5, srcPitch = 3 * (width + 24) + 1;
    const int32_t srcHeight = kScreenHeight + 6;
    std::vector<uint8_t> src(static_cast<size_t>(srcPitch) * srcHeight);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 29 + i / 7);
    std::vector<uint8_t> before(static_cast<size_t>(pitch) * kScreenHeight);
    for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 11 + 5);
    int failures = 0;
    for (int32_t x = -10; x <= width; ++x)
      for (int32_t w = 0; w <= width + 10; ++w)
        for (const auto& rows : {std::pair<int32_t, int32_t>{0, 1}, {-2, 5}, {3, kScreenHeight}})
          for (const int32_t srcX : {0, 1, 11}) {
            std::vector<uint8_t> mmx = before, sse2 = before;
            CopyRowsMmx(mmx.data(), x, rows.first, w, rows.second, src.data(), srcX, 2, pitch, srcPitch);
            EndMmx();
            CopyRowsSse2(sse2.data(), x, rows.first, w, rows.second, src.data(), srcX, 2, pitch, srcPitch);
            if (sse2 != mmx && ++failures <= 5)
              ADD_FAILURE() << "x " << x << ", width " << w << ", rows " << rows.first << " + " << rows.second
                            << ", source x " << srcX;
          }
    EXPECT_EQ(failures, 0);
  }
}

// Every x86 processor this runs on has MMX, and every x86-64 one SSE as
// well, so the vector variants are never silently skipped there.
TEST_F(RowCopiers, VectorVariantsRunOnThisProcessor) {
  EXPECT_TRUE(RowCopierRunsHere(CopyRowsPlain));
#if defined(__x86_64__)
  EXPECT_TRUE(RowCopierRunsHere(CopyRowsMmx));
  EXPECT_TRUE(RowCopierRunsHere(CopyRowsStreaming));
  EXPECT_TRUE(RowCopierRunsHere(CopyRowsSse2));
#elif defined(__i386__)
  const CpuFeatureWords words = PlatformProbeCpu();
  EXPECT_EQ(RowCopierRunsHere(CopyRowsMmx), (words.standardEdx & kMmxBit) != 0);
#endif
}

#if defined(__i386__) || defined(__x86_64__)
// The x87 tag word: 0xFFFF when every register is empty, as after EMMS; an
// MMX instruction marks all eight registers in use.
uint16_t X87TagWord() {
  struct {
    uint8_t bytes[28];
  } env;
  __asm__ volatile("fnstenv %0\n\tfldenv %0" : "+m"(env));
  uint16_t tag;
  std::memcpy(&tag, env.bytes + 8, sizeof tag);
  return tag;
}

// The MMX variants really move the rows through the MMX registers, and
// EndMmx with this processor's probed flags hands them back; the SSE2 and
// 4-byte variants leave them alone.
TEST_F(RowCopiers, VectorCopiesUseMmxRegistersAndEndMmxReleasesThem) {
  std::vector<uint8_t> src(48 * 2, 0x3C), dst(48 * 2, 0);
  ForEachVariant([&](const Variant& v) {
    __asm__ volatile("emms");
    const uint16_t tagBefore = X87TagWord();
    v.copier(dst.data(), 0, 0, 16, 2, src.data(), 0, 0, 48, 48);
    const uint16_t tagAfterCopy = X87TagWord();
    EndMmx();
    const uint16_t tagAfterEnd = X87TagWord();
    __asm__ volatile("emms");
    EXPECT_EQ(tagBefore, 0xFFFF);
    if (v.mmxRegisters) {
      EXPECT_NE(tagAfterCopy, 0xFFFF) << "no MMX register was used";
    } else {
      EXPECT_EQ(tagAfterCopy, 0xFFFF) << "a variant without MMX used an MMX register";
    }
    EXPECT_EQ(tagAfterEnd, 0xFFFF) << "EndMmx left the MMX registers in use";
    EXPECT_EQ(dst, src);
    std::fill(dst.begin(), dst.end(), 0);
  });
}
#endif

// ---- The choice at creation ----

CpuFeatureWords gFakeWords{};
bool FakeCpu(CpuFeatureWords* out) {
  *out = gFakeWords;
  return true;
}

struct ChoiceCase {
  const char* label;
  CpuFeatureWords words;
  RowCopier whole;   // the start's and the stop's copies (gRowCopier)
  RowCopier cached;  // the restore pass and a redraw's refresh (gCachedRowCopier)
};

class RowCopierChoiceByFlags : public FilterFixture, public ::testing::WithParamInterface<ChoiceCase> {
 protected:
  void BeforeCreateFilter() override {
    gFakeWords = GetParam().words;
    gPlatformTestHooks.cpu = FakeCpu;
  }
  void TearDown() override {
    recorder_.Uninstall();
    FilterFixture::TearDown();
  }

  // Every copy recorded since the last call came from the call site
  // through the copier in the table, and there was one.
  void ExpectCopiesOf(const char* site, RowCopier copier, bool cached) {
    SCOPED_TRACE(site);
    EXPECT_FALSE(recorder_.calls.empty()) << "no copy";
    for (const filter_views::CopyCall& call : recorder_.calls) {
      EXPECT_EQ(call.copier, copier);
      EXPECT_EQ(call.cached, cached);
    }
    recorder_.calls.clear();
  }

  filter_views::CopyRecorder recorder_;
};

// The choice alone; nothing runs with the faked flags.
TEST_P(RowCopierChoiceByFlags, FirstVariantWhoseFlagHolds) {
  EXPECT_EQ(gRowCopier, GetParam().whole);
  EXPECT_EQ(gRowCopier, ChooseRowCopier(*gState));
  EXPECT_EQ(gCachedRowCopier, GetParam().cached);
}

// Each call site, run: the whole-screen copies of the start and the stop
// through gRowCopier, the restore pass, a refresh and the resume's
// whole-screen refresh through the cached copier. The processor may lack
// what the flags claim, so the recorder copies nothing, and the MMX
// release and the kernel are ones that run anywhere.
TEST_P(RowCopierChoiceByFlags, EachCallSiteCopiesThroughItsCopier) {
  const ChoiceCase& c = GetParam();
  LoadOpaqueImage(1, 8, 4);
  ASSERT_EQ(Run(vengine::ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(64).Num(48)), FILTER_OK);
  ASSERT_EQ(Run(vengine::ArgList().Num(CommandAddFlakeGroup).Num(0).Num(1).Num(20).Num(256)), FILTER_OK);
  ASSERT_EQ(Run(vengine::ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
  engine().SwitchScreen(engine().CreateSurface(64, 48), 0, 0);
  recorder_.Install();
  recorder_.forwardCopies = false;
  gMmxRelease = MmxRelease::None;
  gFlakeKernel = DrawFlakeRowsScalar;

  ASSERT_EQ(Run(vengine::ArgList().Num(CommandStartSnow)), FILTER_OK);
  ExpectCopiesOf("StartSnow", c.whole, false);
  AdvanceTimeMs(42);
  engine().FireTimers();
  ExpectCopiesOf("restore pass", c.cached, true);
  // No frame is due during the redraws that follow.
  gState->nextTickTime = TimeMs() + 1000;
  gState->lastFrameCost = 0;
  RedrawRect(13, 5, 10, 4, 1);
  ExpectCopiesOf("refresh", c.cached, true);
  ASSERT_EQ(Run(vengine::ArgList().Num(CommandTogglePause)), FILTER_OK);
  EXPECT_TRUE(recorder_.calls.empty()) << "the pause exchanges through SwapRows";
  ASSERT_EQ(Run(vengine::ArgList().Num(CommandTogglePause).Num(1)), FILTER_OK);
  ExpectCopiesOf("resume", c.cached, true);
  ASSERT_EQ(Run(vengine::ArgList().Num(CommandStopSnow)), FILTER_OK);
  ExpectCopiesOf("StopSnow", c.whole, false);
}

// Where the probe chooses an 8-byte copier the copies that the drawing reads
// back go through the SSE2 copier where SSE2 runs, else the MMX copier,
// the same 8-byte words either way; the 4-byte copier is its own cached
// copier. (The fixture's system saves the XMM registers.)
const ChoiceCase kChoiceCases[] = {
    {"SseWithoutAmdBit", {kMmxBit | kSseBit, 0}, CopyRowsStreaming, CopyRowsMmx},
    {"Sse2", {kMmxBit | kSseBit | kSse2Bit, 0}, CopyRowsStreaming, CopyRowsSse2},
    {"Sse2AndAmdExtensions", {kMmxBit | kSseBit | kSse2Bit, kAmdExtensionsBit}, CopyRowsStreaming, CopyRowsSse2},
    // The SSE2 bit counts only with SSE's, and never stands in for the
    // 4-byte copier.
    {"Sse2BitWithoutSse", {kMmxBit | kSse2Bit, 0}, CopyRowsMmx, CopyRowsMmx},
    {"AmdExtensionsAndSse2BitWithoutSse", {kMmxBit | kSse2Bit, kAmdExtensionsBit}, CopyRowsStreaming, CopyRowsMmx},
    {"Sse2WithoutMmx", {kSseBit | kSse2Bit, 0}, CopyRowsPlain, CopyRowsPlain},
    {"MmxOnly", {kMmxBit, 0}, CopyRowsMmx, CopyRowsMmx},
    {"Nothing", {0, 0}, CopyRowsPlain, CopyRowsPlain},
    {"AmdExtensionsOnly", {kMmxBit, kAmdExtensionsBit}, CopyRowsStreaming, CopyRowsMmx},
    {"SseAndAmdExtensions", {kMmxBit | kSseBit, kAmdExtensionsBit}, CopyRowsStreaming, CopyRowsMmx},
    {"EveryOtherBit", {~(kMmxBit | kSseBit), ~kAmdExtensionsBit}, CopyRowsPlain, CopyRowsPlain},
    // Masked words: no routine on the MMX registers without the MMX bit.
    {"SseWithoutMmx", {kSseBit, 0}, CopyRowsPlain, CopyRowsPlain},
    {"AmdExtensionsWithoutMmx", {0, kAmdExtensionsBit}, CopyRowsPlain, CopyRowsPlain},
    {"MmxAmongOtherBits", {~kSseBit, ~kAmdExtensionsBit}, CopyRowsMmx, CopyRowsMmx},
};

INSTANTIATE_TEST_SUITE_P(Faked, RowCopierChoiceByFlags, ::testing::ValuesIn(kChoiceCases),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) {
                           return std::string(info.param.label);
                         });

// Without faked flags creation chooses from the real processor.
using RowCopierChoice = FilterFixture;
TEST_F(RowCopierChoice, RealProcessorGivesARunnableVariant) {
  EXPECT_TRUE(RowCopierRunsHere(gRowCopier));
  EXPECT_EQ(gRowCopier, ChooseRowCopier(*gState));
  EXPECT_TRUE(RowCopierRunsHere(gCachedRowCopier));
  EXPECT_EQ(gCachedRowCopier, CachedRowCopierOf(gRowCopier, ProbeProcessorFeatures().sse2));
}

}  // namespace
