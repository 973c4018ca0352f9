// The vector compositing kernels against the scalar reference, byte for
// byte: exhaustively over the blend (every alpha, opacity and pixel byte)
// and the fading (every mask byte, region opacity and alpha), and through
// DrawFlake on random flakes with masks, exclusions, clips and opacities
// outside the kernels' range. Every buffer is exactly as large as the
// picture it holds, so that the sanitizer build sees any access past it.
// On the 32-bit target the kernels are also called through stacks that are
// only 4-byte aligned, as the host may call in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filter_fixture.h"
#include "xorshift.h"
#include "plugin/filter_state.h"
#include "plugin/processor_features.h"
#include "layers/coverage_summary.h"
#include "render/draw_flake.h"
#include "render/flake_kernels.h"
#include "tests/support/processor_support.h"

namespace {

// The vector kernels this processor can run; each test runs them all.
std::vector<FlakeKernelEntry> VectorKernelsHere() {
  std::vector<FlakeKernelEntry> kernels;
  for (int i = 0; i < kFlakeKernelCount; ++i)
    if (kFlakeKernels[i].kernel != DrawFlakeRowsScalar && FlakeKernelRunsHere(kFlakeKernels[i].kernel))
      kernels.push_back(kFlakeKernels[i]);
  return kernels;
}

// Every x86 processor these tests run on has SSSE3, so no kernel is
// silently left out; the AVX2 kernel runs where the processor and the
// system have it.
TEST(FlakeKernels, EveryVectorKernelRunsOnThisProcessor) {
  const ProcessorFeatures f = ProbeProcessorFeatures();
  ASSERT_TRUE(f.sse2 && f.ssse3) << "this processor lacks SSE2 or SSSE3";
  EXPECT_EQ(VectorKernelsHere().size(), f.avx2 ? 3u : 2u);
}

// A picture of its own for a kernel to draw into, and the rows record over
// it, with one optional layer in front covering every pixel.
struct Canvas {
  int32_t width, height;
  std::vector<uint8_t> pixels, alpha, mask;
  std::vector<uint32_t> coverage;

  FlakeRows Rows(int32_t opacity) {
    FlakeRows rows;
    rows.pixels = pixels.data();
    rows.alpha = alpha.data();
    rows.coverage = coverage.empty() ? nullptr : coverage.data();
    rows.pixelPitch = 3 * width;
    rows.alphaPitch = width;
    rows.coveragePitch = width;
    rows.width = width;
    rows.height = height;
    rows.opacity = opacity;
    rows.front = 0;
    return rows;
  }
};

// The first byte where two pictures differ, as text; "" when they agree.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int32_t pitch) {
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "byte " + std::to_string(i % pitch) + " of row " + std::to_string(i / pitch) + ": " +
             std::to_string(got[i]) + ", scalar " + std::to_string(want[i]);
  return "";
}

// Each row r holds the bytes 3r, 3r + 1, 3r + 2 in every pixel, so 86 rows
// meet every byte value in each of the three places; column c has alpha c.
TEST(FlakeKernels, BlendEqualsScalarForEveryAlphaOpacityAndByte) {
  Canvas canvas{256, 86, {}, {}, {}, {}};
  std::vector<uint8_t> start(3u * 256 * 86);
  for (int32_t r = 0; r < 86; ++r)
    for (int32_t c = 0; c < 256; ++c)
      for (int k = 0; k < 3; ++k) start[3u * (r * 256 + c) + k] = static_cast<uint8_t>(3 * r + k);
  canvas.alpha.resize(256u * 86);
  for (size_t i = 0; i < canvas.alpha.size(); ++i) canvas.alpha[i] = static_cast<uint8_t>(i % 256);
  for (const FlakeKernelEntry& kernel : VectorKernelsHere()) {
    SCOPED_TRACE(kernel.name);
    for (int32_t opacity = 0; opacity <= kVectorKernelMaxOpacity; ++opacity) {
      canvas.pixels = start;
      DrawFlakeRowsScalar(canvas.Rows(opacity));
      const std::vector<uint8_t> want = canvas.pixels;
      canvas.pixels = start;
      kernel.kernel(canvas.Rows(opacity));
      ASSERT_EQ(FirstDifference(canvas.pixels, want, 3 * 256), "") << "opacity " << opacity;
    }
  }
}

// One layer in front covers every pixel; mask byte = row, alpha = column,
// opacity 256 so that a is the alpha byte before the fading. Every fading
// step sees an alpha of 0..255 (what the opacity step and every earlier
// fading step give), so this meets every input a step of any pixel can
// have. The reference reads the map; each kernel draws through it and
// without it, every pixel faded by the layer in front, as DrawFlake has it
// draw under one coverage word.
TEST(FlakeKernels, FadeEqualsScalarForEveryMaskByteRegionOpacityAndAlpha) {
  constexpr int32_t kFrontLayer = 3;
  Canvas canvas{256, 256, std::vector<uint8_t>(3u * 256 * 256, 0x40), {}, {}, {}};
  canvas.alpha.resize(256u * 256);
  canvas.mask.resize(256u * 256);
  for (size_t i = 0; i < canvas.alpha.size(); ++i) {
    canvas.alpha[i] = static_cast<uint8_t>(i % 256);
    canvas.mask[i] = static_cast<uint8_t>(i / 256);
  }
  canvas.coverage.assign(256u * 256, 1u << kFrontLayer);
  const std::vector<uint8_t> start = canvas.pixels;
  std::vector<FlakeKernelEntry> kernels = VectorKernelsHere();
  kernels.push_back({"scalar", DrawFlakeRowsScalar, nullptr});
  for (const FlakeKernelEntry& kernel : kernels) {
    for (bool throughMap : {true, false}) {
      SCOPED_TRACE(std::string(kernel.name) + (throughMap ? " through the map" : " without the map"));
      for (int32_t regionOpacity = 0; regionOpacity <= kVectorKernelMaxRegionOpacity; ++regionOpacity) {
        FlakeRows rows = canvas.Rows(256);
        rows.front = 1u << kFrontLayer;
        rows.frontMask[kFrontLayer] = canvas.mask.data();
        rows.frontMaskIndex[kFrontLayer] = 0;
        rows.frontMaskPitch[kFrontLayer] = 256;
        rows.frontOpacity[kFrontLayer] = regionOpacity;
        canvas.pixels = start;
        DrawFlakeRowsScalar(rows);
        const std::vector<uint8_t> want = canvas.pixels;
        canvas.pixels = start;
        if (!throughMap) rows.coverage = nullptr;
        kernel.kernel(rows);
        ASSERT_EQ(FirstDifference(canvas.pixels, want, 3 * 256), "") << "region opacity " << regionOpacity;
      }
    }
  }
}

// Without the map, every pixel under one to five masks (each kernel keeps
// up to three in registers and loops over more), on widths with and
// without a tail of fewer than eight pixels, and (for the steps of sixteen)
// with and without a step of eight after the last step of sixteen. Each mask is exactly the
// flake's size, so the sanitizer build sees a read past any of them.
TEST(FlakeKernels, EveryPixelUnderManyMasksWithoutTheMapEqualsTheMap) {
  XorShift32 random{88172645u};
  for (int32_t width : {8, 13, 16, 24, 29, 37, 48}) {
    for (int32_t masks = 0; masks <= 5; ++masks) {
      SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(masks) + " masks");
      const int32_t height = 5;
      const size_t pixels = static_cast<size_t>(width) * height;
      Canvas canvas{width, height, std::vector<uint8_t>(3 * pixels), std::vector<uint8_t>(pixels), {},
                    std::vector<uint32_t>(pixels, 0)};
      for (uint8_t& b : canvas.pixels) b = static_cast<uint8_t>(random.Next());
      for (uint8_t& b : canvas.alpha) b = static_cast<uint8_t>(random.Next());
      std::vector<std::vector<uint8_t>> bytes(static_cast<size_t>(masks), std::vector<uint8_t>(pixels));
      FlakeRows rows = canvas.Rows(201);
      for (int32_t i = 0; i < masks; ++i) {
        const int32_t layer = 2 + 3 * i;  // layers apart, lowest first
        for (uint8_t& b : bytes[static_cast<size_t>(i)]) b = static_cast<uint8_t>(random.Next() | 1u);
        for (uint32_t& word : canvas.coverage) word |= 1u << layer;
        rows.front |= 1u << layer;
        rows.frontMask[layer] = bytes[static_cast<size_t>(i)].data();
        rows.frontMaskIndex[layer] = 0;
        rows.frontMaskPitch[layer] = width;
        rows.frontOpacity[layer] = i == 1 ? 256 : 37 + 50 * i;
      }
      rows.coverage = canvas.coverage.data();
      const std::vector<uint8_t> start = canvas.pixels;
      DrawFlakeRowsScalar(rows);
      const std::vector<uint8_t> want = canvas.pixels;
      rows.coverage = nullptr;
      std::vector<FlakeKernelEntry> kernels = VectorKernelsHere();
      kernels.push_back({"scalar", DrawFlakeRowsScalar, nullptr});
      for (const FlakeKernelEntry& kernel : kernels) {
        SCOPED_TRACE(kernel.name);
        canvas.pixels = start;
        rows.pixels = canvas.pixels.data();
        kernel.kernel(rows);
        EXPECT_EQ(FirstDifference(canvas.pixels, want, 3 * width), "");
      }
    }
  }
}

// ---- Random flakes through DrawFlake ----

// A screen 61 pixels wide (183 bytes and one byte of padding a row) whose
// overlay, map, masks and images are the test's own exact-size buffers.
class KernelsOnRandomFlakes : public FilterFixture {
 protected:
  static constexpr int32_t kWidth = 61, kHeight = 45;
  static constexpr int32_t kFrontLayers = 4;  // layers 1..4 may have masks

  KernelsOnRandomFlakes() : FilterFixture(kWidth, kHeight) {}

  void TearDown() override {
    // The buffers are the test's, not the filter's: nothing of them is freed.
    ReleaseCoverageSummary();
    gCompositing = Compositing::InBands;
    gState->overlayBits = nullptr;
    gState->coverage = nullptr;
    for (SnowLayer& layer : gLayers) layer.regionMask = nullptr;
    for (FlakeImage& image : gFlakeImages) image.alpha = nullptr;
    FilterFixture::TearDown();
  }

  uint32_t Next() { return random_.Next(); }
  int32_t Between(int32_t low, int32_t high) {  // inclusive
    return low + static_cast<int32_t>(Next() % static_cast<uint32_t>(high - low + 1));
  }
  int32_t Opacity(int32_t inRangeMax) {
    switch (Next() % 8) {
      case 0: {
        const int32_t outside[] = {inRangeMax + 1, -1, 1000, 65536, INT32_MIN, INT32_MAX};
        return outside[Next() % 6];
      }
      case 1: return inRangeMax;
      default: return Between(0, inRangeMax);
    }
  }

  // New regions on layers 1..4 (some partly off the screen, some without a
  // mask), a map that matches them, excluded pixels and stray bits of
  // layers that have no mask, and a new overlay picture. A calm scene has
  // masks without holes, no stray bits and excluded pixels only in a
  // block, and a coverage summary, so that many flakes lie under one word
  // and DrawFlake draws them without the map.
  void NewScene(bool calm) {
    overlay_.assign(static_cast<size_t>(gState->overlayPitch) * kHeight, 0);
    for (uint8_t& b : overlay_) b = static_cast<uint8_t>(Next() >> 7);
    gState->overlayBits = overlay_.data();
    coverage_.assign(static_cast<size_t>(kWidth) * kHeight, 0);
    for (uint32_t& word : coverage_) {
      if (calm) break;
      if (Next() % 10 == 0) word |= kCoverageExcluded;
      if (Next() % 7 == 0) word |= 1u << Between(5, 15);  // no mask: plays no part
    }
    if (calm)
      for (int32_t y = 16; y < 32; ++y)
        for (int32_t x = 32; x < 48; ++x) coverage_[static_cast<size_t>(y) * kWidth + x] |= kCoverageExcluded;
    gState->coverage = coverage_.data();
    for (int32_t m = 1; m <= kFrontLayers; ++m) {
      SnowLayer& layer = gLayers[m];
      std::vector<uint8_t>& mask = masks_[m];
      if (!calm && Next() % 5 == 0) {
        mask.clear();
        layer.regionMask = nullptr;
        for (uint32_t& word : coverage_) word |= (Next() % 3 == 0) ? 1u << m : 0u;
        continue;
      }
      // Calm regions are large and often cover whole cells of the summary.
      layer.regionWidth = calm ? Between(40, 90) : Between(1, 50);
      layer.regionHeight = calm ? Between(30, 70) : Between(1, 40);
      layer.regionX = calm ? Between(-20, 16) : Between(-20, kWidth - 5);
      layer.regionY = calm ? Between(-20, 16) : Between(-20, kHeight - 5);
      layer.regionOpacity = Opacity(kVectorKernelMaxRegionOpacity);
      mask.resize(static_cast<size_t>(layer.regionWidth) * layer.regionHeight);
      for (uint8_t& b : mask) b = (!calm && Next() % 4 == 0) ? 0 : static_cast<uint8_t>(Next() | 1u);
      layer.regionMask = mask.data();
      for (int32_t y = 0; y < layer.regionHeight; ++y)
        for (int32_t x = 0; x < layer.regionWidth; ++x) {
          const int32_t px = layer.regionX + x, py = layer.regionY + y;
          if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) continue;
          if (mask[static_cast<size_t>(y) * layer.regionWidth + x] != 0)
            coverage_[static_cast<size_t>(py) * kWidth + px] |= 1u << m;
        }
    }
    gState->shownLayers = calm ? 0x1F : Next() & 0x1F;
    ReleaseCoverageSummary();
    if (calm) {
      MakeCoverageSummary();
      RefreshCoverageSummary(0, 0, kWidth, kHeight);
    }
  }

  struct Draw {
    int32_t layer, x, y, width, height, clipLeft, clipTop, clipRight, clipBottom, opacity;
  };

  Draw NewFlake() {
    FlakeImage& image = gFlakeImages[0];
    image.width = Between(1, 40);
    image.height = Between(1, 30);
    image_.resize(static_cast<size_t>(image.width) * image.height);
    for (uint8_t& b : image_) b = (Next() % 6 == 0) ? 255 : static_cast<uint8_t>(Next());
    image.alpha = image_.data();
    Draw d;
    d.layer = Between(0, 2);
    d.x = Between(-image.width, kWidth);
    d.y = Between(-image.height, kHeight);
    d.width = image.width;
    d.height = image.height;
    const bool wholeScreen = Next() % 2 == 0;
    d.clipLeft = wholeScreen ? 0 : Between(-10, kWidth / 2);
    d.clipTop = wholeScreen ? 0 : Between(-10, kHeight / 2);
    d.clipRight = wholeScreen ? kWidth : Between(kWidth / 2, kWidth + 10);
    d.clipBottom = wholeScreen ? kHeight : Between(kHeight / 2, kHeight + 10);
    d.opacity = Opacity(kVectorKernelMaxOpacity);
    return d;
  }

  void DrawWith(FlakeKernel kernel, Compositing compositing, const Draw& d) {
    gFlakeKernel = kernel;
    gCompositing = compositing;
    DrawFlake(d.layer, 0, d.x, d.y, d.width, d.height, d.clipLeft, d.clipTop, d.clipRight, d.clipBottom, d.opacity);
  }

  XorShift32 random_{2463534242u};
  std::vector<uint8_t> overlay_, image_;
  std::vector<uint32_t> coverage_;
  std::vector<uint8_t> masks_[kLayerCount];
};

// The reference is the scalar kernel through the map, flake by flake; every
// kernel, the scalar one too, draws the same bytes that way and in bands,
// where the coverage summary lets flakes under one word go without the map.
TEST_F(KernelsOnRandomFlakes, EveryKernelDrawsTheScalarBytes) {
  const FlakeKernel chosen = gFlakeKernel;
  std::vector<FlakeKernelEntry> kernels = VectorKernelsHere();
  kernels.push_back({"scalar", DrawFlakeRowsScalar, nullptr});
  for (const FlakeKernelEntry& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    random_ = XorShift32{2463534242u};
    int32_t drawnInRange = 0, drawnUnderMasksWithoutTheMap = 0;
    for (int32_t scene = 0; scene < 60; ++scene) {
      const bool calm = scene % 2 == 1;
      NewScene(calm);
      for (int32_t flake = 0; flake < 40; ++flake) {
        const Draw d = NewFlake();
        const std::vector<uint8_t> before = overlay_;
        DrawWith(DrawFlakeRowsScalar, Compositing::FlakeByFlake, d);
        const std::vector<uint8_t> want = overlay_;
        for (Compositing compositing : {Compositing::FlakeByFlake, Compositing::InBands}) {
          overlay_ = before;
          gState->overlayBits = overlay_.data();
          DrawWith(kernel.kernel, compositing, d);
          ASSERT_EQ(FirstDifference(overlay_, want, gState->overlayPitch), "")
              << "scene " << scene << " flake " << flake << " at " << d.x << ", " << d.y << " size " << d.width
              << " x " << d.height << " layer " << d.layer << " opacity " << d.opacity
              << (compositing == Compositing::InBands ? " in bands" : " flake by flake");
        }
        const bool inRange = want != before && d.opacity >= 0 && d.opacity <= kVectorKernelMaxOpacity;
        if (inRange) ++drawnInRange;
        // The flake cut to its clip and the screen meets the cells DrawFlake
        // asks the summary of.
        const int32_t left = std::max({d.x, d.clipLeft, 0}), top = std::max({d.y, d.clipTop, 0});
        const int32_t right = std::min({d.x + d.width, d.clipRight, kWidth});
        const int32_t bottom = std::min({d.y + d.height, d.clipBottom, kHeight});
        if (inRange && calm && left < right && top < bottom) {
          const CoverageBits cells = CoverageSummaryOver(left, top, right - left, bottom - top);
          const uint32_t inFront = gState->shownLayers & ~((2u << d.layer) - 1u) & 0x1Eu;
          if (((cells.any ^ cells.all) & (kCoverageExcluded | inFront)) == 0 && (cells.all & inFront) != 0)
            ++drawnUnderMasksWithoutTheMap;
        }
      }
    }
    // The cases reach the kernel, not only the scalar fallback, and the
    // step without the map under masks.
    EXPECT_GT(drawnInRange, 1000);
    EXPECT_GT(drawnUnderMasksWithoutTheMap, 20);
  }
  gFlakeKernel = chosen;
}

#if defined(__i386__)
// Calls kernel(rows) with the stack pointer at the call offset bytes below a
// 16-byte boundary, as a host that keeps only 4-byte alignment may leave it.
extern "C" void SnowCallKernelWithStackOffset(FlakeKernel kernel, const FlakeRows* rows, uint32_t offset);
__asm__(
    ".text\n"
#if defined(_WIN32)
    ".globl _SnowCallKernelWithStackOffset\n"
    "_SnowCallKernelWithStackOffset:\n"
#else
    ".globl SnowCallKernelWithStackOffset\n"
    "SnowCallKernelWithStackOffset:\n"
#endif
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  movl 8(%ebp), %ecx\n"   // kernel
    "  movl 12(%ebp), %eax\n"  // rows
    "  movl 16(%ebp), %edx\n"  // offset
    "  andl $-16, %esp\n"
    "  subl %edx, %esp\n"
    "  subl $12, %esp\n"
    "  pushl %eax\n"
    "  call *%ecx\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n");

TEST(FlakeKernels, RunThroughMisalignedStacks) {
  constexpr int32_t kFrontLayer = 2;
  // 13 wide: a step of eight and a tail; a mask in front on every pixel.
  Canvas canvas{13, 5, std::vector<uint8_t>(3u * 13 * 5), std::vector<uint8_t>(13u * 5), std::vector<uint8_t>(13u * 5),
                std::vector<uint32_t>(13u * 5, 1u << kFrontLayer)};
  for (size_t i = 0; i < canvas.pixels.size(); ++i) canvas.pixels[i] = static_cast<uint8_t>(i * 37);
  for (size_t i = 0; i < canvas.alpha.size(); ++i) {
    canvas.alpha[i] = static_cast<uint8_t>(i * 53 + 7);
    canvas.mask[i] = static_cast<uint8_t>(i * 11);
  }
  canvas.coverage[4] |= kCoverageExcluded;
  FlakeRows rows = canvas.Rows(200);
  rows.front = 1u << kFrontLayer;
  rows.frontMask[kFrontLayer] = canvas.mask.data();
  rows.frontMaskIndex[kFrontLayer] = 0;
  rows.frontMaskPitch[kFrontLayer] = 13;
  rows.frontOpacity[kFrontLayer] = 256;
  const std::vector<uint8_t> start = canvas.pixels;
  DrawFlakeRowsScalar(rows);
  const std::vector<uint8_t> want = canvas.pixels;
  for (const FlakeKernelEntry& kernel : VectorKernelsHere()) {
    for (uint32_t offset : {0u, 4u, 8u, 12u}) {
      SCOPED_TRACE(std::string(kernel.name) + " offset " + std::to_string(offset));
      canvas.pixels = start;
      rows.pixels = canvas.pixels.data();
      SnowCallKernelWithStackOffset(kernel.kernel, &rows, offset);
      EXPECT_EQ(FirstDifference(canvas.pixels, want, 3 * 13), "");
    }
  }
}
#endif

}  // namespace
