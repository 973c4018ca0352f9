// DrawFlake: the exact pixel values of the blend towards white, the fading
// by shown layers in front, excluded pixels, the clip rectangle and its
// edges, and what happens at the ends of the overlay.
//
// The overlay is a buffer of exactly height x pitch bytes that the test
// hands to the filter, so the sanitizer build sees any access past it and
// every byte of it can be compared with what it must hold. Regions are set
// through SetLayerRegion with masks from the engine's archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "filter_fixture.h"
#include "plugin/filter_state.h"
#include "render/draw_flake.h"

namespace {

using vengine::ArgList;

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// The blend of one byte towards white, as the filter defines it per byte.
uint8_t BlendByte(uint8_t b, int32_t a) { return static_cast<uint8_t>(255 - (((255 - b) * (255 - a)) >> 8)); }

// The packed blend on three bytes read as one number (first byte lowest), in
// unsigned 32-bit arithmetic; the definition for every a, also outside
// 0..255 where the per-byte form does not apply.
uint32_t PackedBlend(uint32_t v, int32_t a) {
  const uint32_t i = v ^ 0xFFFFFFu;
  const uint32_t k = static_cast<uint32_t>(a) ^ 0xFFu;
  const uint32_t r = (i & 0xFF0000u) * k;
  const uint32_t g = (i & 0xFF00u) * k;
  uint32_t t = (r & 0xFF00FFFFu) | g;
  const uint32_t bl = (i & 0xFFu) * k;
  t = (t & 0xFFFF00FFu) | bl;
  return (~t >> 8) & 0xFFFFFFu;
}

// a of a flake pixel before any layer in front: the signed 32-bit product
// (wrapping) shifted arithmetically.
int32_t ScaledAlpha(uint8_t alpha, int32_t opacity) {
  const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(alpha) * static_cast<uint32_t>(opacity));
  return product >= 0 ? product >> 8 : -static_cast<int32_t>((~static_cast<uint32_t>(product) >> 8) + 1u);
}

// One fading step by a layer in front with mask byte m.
int32_t Faded(int32_t a, uint32_t m, int32_t regionOpacity) {
  const uint32_t factor = (m * static_cast<uint32_t>(regionOpacity)) ^ 0xFF00u;
  return static_cast<int32_t>((factor * static_cast<uint32_t>(a)) >> 16);
}

class CompositingOn : public FilterFixture {
 protected:
  CompositingOn(int32_t width, int32_t height) : FilterFixture(width, height) {}

  void SetUp() override {
    FilterFixture::SetUp();
    overlay_.assign(static_cast<size_t>(gState->overlayPitch) * static_cast<size_t>(gState->height), 0);
    gState->overlayBits = overlay_.data();
    FillOverlay(0);
  }
  void TearDown() override {
    gState->overlayBits = nullptr;
    FilterFixture::TearDown();
  }

  int32_t W() const { return gState->width; }
  int32_t H() const { return gState->height; }
  int32_t Pitch() const { return gState->overlayPitch; }

  // Every byte of the overlay, row padding included, gets a value of its own
  // pattern: neighbouring bytes differ, and some are 0 and some 255.
  void FillOverlay(uint32_t seed) {
    for (size_t i = 0; i < overlay_.size(); ++i) {
      const uint32_t h = static_cast<uint32_t>(i) * 2246822519u + seed * 3266489917u;
      const uint32_t pick = (h >> 11) % 16;
      overlay_[i] = pick == 0 ? 0 : pick == 1 ? 255 : pick == 2 ? 254 : static_cast<uint8_t>(h >> 20);
    }
  }
  void FillPixels(uint8_t b0, uint8_t b1, uint8_t b2) {
    for (int32_t y = 0; y < H(); ++y)
      for (int32_t x = 0; x < W(); ++x) {
        uint8_t* p = Pixel(x, y);
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
      }
  }
  uint8_t* Pixel(int32_t x, int32_t y) { return overlay_.data() + static_cast<size_t>(y) * Pitch() + 3 * x; }

  // An image in slot 0 that group 0 of every layer shows, with alpha bytes as
  // given (any value, not only those of the archive's code).
  void SetImage(int32_t width, int32_t height, const std::vector<uint8_t>& alpha, int32_t slot = 0) {
    FlakeImage& image = gFlakeImages[slot];
    FreeAligned(image.alpha);
    image.alpha = static_cast<uint8_t*>(AllocAligned(static_cast<uint32_t>(alpha.size())));
    ASSERT_NE(image.alpha, nullptr);
    std::memcpy(image.alpha, alpha.data(), alpha.size());
    image.width = width;
    image.height = height;
    for (SnowLayer& layer : gLayers) layer.groupImage[0] = slot;
  }
  // An image whose alpha bytes are all different from their neighbours.
  void SetDistinctImage(int32_t width, int32_t height) {
    std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(40 + (i * 23) % 200);
    SetImage(width, height, alpha);
  }

  void AddMask(const std::string& name, int32_t width, int32_t height, const std::vector<uint8_t>& bytes) {
    const auto encoded = vengine::EncodeAlphaRecord(bytes.data(), width, height);
    ASSERT_TRUE(encoded.has_value()) << name;
    ASSERT_EQ(encoded->quantised, bytes) << name << ": mask bytes the alpha code cannot hold";
    engine().Images().AddRecord(name, encoded->record);
  }
  // Layer k gets a region of a uniform mask byte (255 loaded through the
  // archive, then set to m) over the rectangle, with the script opacity.
  void UniformRegion(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t m,
                     int32_t scriptOpacity) {
    const std::string name = "uniform" + std::to_string(width) + "x" + std::to_string(height);
    AddMask(name, width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 255));
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(layer).Str(name).Num(x).Num(y).Num(scriptOpacity)), FILTER_OK);
    std::memset(gLayers[layer].regionMask, m, static_cast<size_t>(width) * height);
  }
  // A coverage map with no region in it.
  void MakeEmptyMap() {
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(0).Num(0)), FILTER_OK);
    ASSERT_NE(gState->coverage, nullptr);
  }
  void Show(std::initializer_list<int32_t> layers) {
    gState->shownLayers = 0;
    for (int32_t l : layers) gState->shownLayers |= 1u << l;
  }

  // What the overlay must hold after drawing the image of slot 0 at (x, y)
  // into the rectangle left..right-1, top..bottom-1 (already cut to the clip
  // and the screen), with a per pixel given by alphaAt(image column, image
  // row, pixel x, pixel y); excluded pixels and everything else unchanged.
  template <typename AlphaAt>
  std::vector<uint8_t> Expect(int32_t x, int32_t y, int64_t left, int64_t top, int64_t right, int64_t bottom,
                              AlphaAt alphaAt) {
    std::vector<uint8_t> expected = overlay_;
    for (int64_t py = top; py < bottom; ++py) {
      for (int64_t px = left; px < right; ++px) {
        if (gState->coverage != nullptr && (gState->coverage[py * W() + px] & kCoverageExcluded)) continue;
        const int32_t a = alphaAt(static_cast<int32_t>(px - x), static_cast<int32_t>(py - y), static_cast<int32_t>(px),
                                  static_cast<int32_t>(py));
        uint8_t* p = expected.data() + py * Pitch() + 3 * px;
        const uint32_t v = PackedBlend(p[0] | (p[1] << 8) | (p[2] << 16), a);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
      }
    }
    return expected;
  }
  // a from the image's alpha and the opacity, no layer in front.
  auto Plain(int32_t opacity) {
    const FlakeImage& image = gFlakeImages[0];
    return [&image, opacity](int32_t c, int32_t r, int32_t, int32_t) {
      return ScaledAlpha(image.alpha[r * image.width + c], opacity);
    };
  }

  void Draw(int32_t layer, int32_t x, int32_t y, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
            int32_t clipBottom, int32_t opacity = 256) {
    const FlakeImage& image = gFlakeImages[gLayers[layer].groupImage[0]];
    DrawFlake(layer, 0, x, y, image.width, image.height, clipLeft, clipTop, clipRight, clipBottom, opacity);
  }
  void DrawOnScreen(int32_t layer, int32_t x, int32_t y, int32_t opacity = 256) {
    Draw(layer, x, y, 0, 0, W(), H(), opacity);
  }

  // "" when the overlay holds what it must, otherwise the bytes that differ.
  std::string OverlayDiff(const std::vector<uint8_t>& expected) const {
    std::ostringstream out;
    size_t wrong = 0;
    for (size_t i = 0; i < overlay_.size(); ++i) {
      if (overlay_[i] == expected[i]) continue;
      if (wrong++ < 6) {
        const size_t row = i / static_cast<size_t>(Pitch()), col = i % static_cast<size_t>(Pitch());
        out << "byte " << col % 3 << " of pixel (" << col / 3 << ", " << row << ")"
            << (col / 3 >= static_cast<size_t>(W()) ? " [row padding]" : "") << ": " << int{overlay_[i]}
            << ", expected " << int{expected[i]} << "; ";
      }
    }
    if (wrong == 0) return "";
    out << wrong << " bytes differ";
    return out.str();
  }

  std::vector<uint8_t> overlay_;
};

// 64 pixels make 192 bytes a row: no row padding, so the byte after the last
// pixel of a row is the next row's first byte, and after the last row the
// end of the buffer.
class Compositing : public CompositingOn {
 protected:
  Compositing() : CompositingOn(64, 48) {}
};

// 63 pixels make 189 bytes and 3 bytes of padding a row.
class CompositingPadded : public CompositingOn {
 protected:
  CompositingPadded() : CompositingOn(63, 20) {}
};

TEST_F(Compositing, PackedBlendEqualsThePerByteFormula) {
  // The definition itself, exhaustively: every a, every byte value in each of
  // the three places, with other values beside it.
  for (int32_t a = 0; a <= 255; ++a) {
    for (uint32_t b = 0; b <= 255; ++b) {
      const uint32_t others[] = {b, 255 - b, (b * 7 + 3) & 0xFF, 0, 255};
      for (uint32_t o : others) {
        for (int place = 0; place < 3; ++place) {
          uint8_t bytes[3] = {static_cast<uint8_t>(o), static_cast<uint8_t>(255 - o), static_cast<uint8_t>(o ^ 0x5A)};
          bytes[place] = static_cast<uint8_t>(b);
          const uint32_t v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
          const uint32_t want = BlendByte(bytes[0], a) | (BlendByte(bytes[1], a) << 8) | (BlendByte(bytes[2], a) << 16);
          ASSERT_EQ(PackedBlend(v, a), want) << "a " << a << " v " << v;
          ASSERT_EQ(BlendTowardsWhite(v, a), want) << "a " << a << " v " << v;
        }
      }
    }
  }
}

TEST_F(Compositing, DrawnPixelsFollowThePerByteFormulaForEveryAlphaAndByte) {
  // A 16 x 16 image holds every alpha byte once; with opacity 256, a is the
  // alpha byte. Each draw lands on pixels whose three bytes are b, b + 85 and
  // b + 170, so every byte value meets every a in every place.
  std::vector<uint8_t> alpha(256);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i);
  SetImage(16, 16, alpha);
  for (uint32_t b = 0; b <= 255; ++b) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(b + 85), static_cast<uint8_t>(b + 170)};
    FillPixels(bytes[0], bytes[1], bytes[2]);
    DrawOnScreen(0, 20, 10);
    for (int32_t r = 0; r < 16; ++r) {
      for (int32_t c = 0; c < 16; ++c) {
        const int32_t a = r * 16 + c;
        const uint8_t* p = Pixel(20 + c, 10 + r);
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(p[k], BlendByte(bytes[k], a)) << "byte " << k << " value " << int{bytes[k]} << " a " << a;
      }
    }
    // Nothing outside the image changed.
    ASSERT_EQ(Pixel(19, 10)[2], bytes[2]);
    ASSERT_EQ(Pixel(36, 25)[0], bytes[0]);
    ASSERT_EQ(Pixel(20, 26)[1], bytes[1]);
  }
}

TEST_F(Compositing, OpacityScalesTheAlpha) {
  struct Case {
    uint8_t alpha;
    int32_t opacity;
    int32_t a;
  };
  const Case cases[] = {
      {255, 256, 255}, {128, 256, 128}, {1, 256, 1},  {0, 256, 0},   {255, 257, 255}, {200, 257, 200},
      {255, 128, 127}, {255, 101, 100}, {255, 2, 1},  {255, 1, 0},   {255, 0, 0},     {77, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alpha " << int{c.alpha} << " opacity " << c.opacity);
    SetImage(2, 2, std::vector<uint8_t>(4, c.alpha));
    FillOverlay(c.opacity);
    const std::vector<uint8_t> expected =
        Expect(30, 30, 30, 30, 32, 32, [&](int32_t, int32_t, int32_t, int32_t) { return c.a; });
    DrawOnScreen(0, 30, 30, c.opacity);
    EXPECT_EQ(OverlayDiff(expected), "");
  }
}

TEST_F(Compositing, FullAlphaTurnsWhiteAndZeroAlphaLeavesATraceOfOne) {
  SetImage(4, 1, {255, 255, 0, 0});
  FillPixels(0, 128, 255);
  Pixel(12, 5)[0] = 254;
  DrawOnScreen(0, 10, 5);
  for (int32_t x : {10, 11}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Pixel(x, 5)[0], 255);
    EXPECT_EQ(Pixel(x, 5)[1], 255);
    EXPECT_EQ(Pixel(x, 5)[2], 255);
  }
  // a = 0: each byte below 255 rises by exactly one, 255 stays.
  EXPECT_EQ(Pixel(12, 5)[0], 255);
  EXPECT_EQ(Pixel(13, 5)[0], 1);
  EXPECT_EQ(Pixel(13, 5)[1], 129);
  EXPECT_EQ(Pixel(13, 5)[2], 255);
  EXPECT_EQ(Pixel(14, 5)[0], 0);
}

TEST_F(Compositing, FlakeHiddenByALayerInFrontLeavesItsTrace) {
  SetImage(3, 3, std::vector<uint8_t>(9, 255));
  UniformRegion(2, 20, 20, 8, 8, 255, 255);  // regionOpacity 256
  ASSERT_EQ(gLayers[2].regionOpacity, 256);
  Show({0, 2});
  FillPixels(10, 254, 255);
  DrawOnScreen(0, 19, 19);
  // Outside the region (row 19 and column 19) white; inside +1.
  for (int32_t y = 19; y < 22; ++y) {
    for (int32_t x = 19; x < 22; ++x) {
      SCOPED_TRACE(::testing::Message() << x << ", " << y);
      const bool hidden = x >= 20 && y >= 20;
      EXPECT_EQ(Pixel(x, y)[0], hidden ? 11 : 255);
      EXPECT_EQ(Pixel(x, y)[1], 255);
      EXPECT_EQ(Pixel(x, y)[2], 255);
    }
  }
}

TEST_F(Compositing, LayersInFrontFadeLowestFirst) {
  // Layers 1 and 2 over the same place with mask byte 128 and opacity 256:
  // a = 255 becomes 126, then 62.
  SetImage(2, 2, std::vector<uint8_t>(4, 255));
  UniformRegion(1, 10, 10, 4, 4, 128, 255);
  UniformRegion(2, 10, 10, 4, 4, 128, 255);
  Show({0, 1, 2});
  FillOverlay(1);
  std::vector<uint8_t> expected = Expect(11, 11, 11, 11, 13, 13, [](int32_t, int32_t, int32_t, int32_t) { return 62; });
  DrawOnScreen(0, 11, 11);
  EXPECT_EQ(OverlayDiff(expected), "");
  // Only layer 2 in front of a flake of layer 1: one step, 126.
  FillOverlay(2);
  expected = Expect(11, 11, 11, 11, 13, 13, [](int32_t, int32_t, int32_t, int32_t) { return 126; });
  DrawOnScreen(1, 11, 11);
  EXPECT_EQ(OverlayDiff(expected), "");

  // Every step drops its remainder, so the order shows: layer 1 with opacity
  // 0 takes 255 to 254, then layer 2 (128, 256) gives 126; the other order
  // would give 125.
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(1).Num(0)), FILTER_OK);
  FillOverlay(3);
  expected = Expect(11, 11, 11, 11, 13, 13, [](int32_t, int32_t, int32_t, int32_t) { return 126; });
  DrawOnScreen(0, 11, 11);
  EXPECT_EQ(OverlayDiff(expected), "");
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(1).Num(255)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(2).Num(0)), FILTER_OK);
  FillOverlay(4);
  expected = Expect(11, 11, 11, 11, 13, 13, [](int32_t, int32_t, int32_t, int32_t) { return 125; });
  DrawOnScreen(0, 11, 11);
  EXPECT_EQ(OverlayDiff(expected), "");
}

TEST_F(Compositing, FadeStepUsesTheXorOfTheWeightedMask) {
  struct Case {
    uint8_t m;
    int32_t scriptOpacity;  // stored as value + 1
    int32_t aIn, aOut;
  };
  const Case cases[] = {
      {255, 255, 255, 0},    // 256: hidden
      {128, 255, 255, 126},  // 256: (255 * 127) >> 8
      {1, 255, 200, 198},    // 256: (200 * 254) >> 8
      {255, 254, 255, 0},    // 255 x 255 = 0xFE01, XOR gives 0x101
      {255, 127, 255, 127},  // 255 x 128 = 0x7F80, XOR gives 0x8080
      {128, 127, 200, 149},  // 128 x 128 = 0x4000, XOR gives 0xBF00
      {2, 0, 100, 99},       // opacity 0: one less
      {255, 0, 1, 0},
      {255, 0, 255, 254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "m " << int{c.m} << " script opacity " << c.scriptOpacity << " a " << c.aIn);
    ASSERT_EQ(Faded(c.aIn, c.m, c.scriptOpacity == 0 ? 0 : c.scriptOpacity + 1), c.aOut);
    SetImage(1, 1, {static_cast<uint8_t>(c.aIn)});
    UniformRegion(5, 0, 0, 8, 8, c.m, c.scriptOpacity);
    Show({3, 5});
    FillOverlay(static_cast<uint32_t>(c.aIn + c.m));
    const std::vector<uint8_t> expected =
        Expect(4, 4, 4, 4, 5, 5, [&](int32_t, int32_t, int32_t, int32_t) { return c.aOut; });
    DrawOnScreen(3, 4, 4);
    EXPECT_EQ(OverlayDiff(expected), "");
  }
}

TEST_F(Compositing, RegionOpacityZeroLowersByOneWhateverTheMask) {
  // The default region: the whole screen, opacity 0.
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(4)), FILTER_OK);
  ASSERT_EQ(gLayers[4].regionOpacity, 0);
  const uint8_t maskBytes[] = {1, 128, 255};
  for (int i = 0; i < 3; ++i) gLayers[4].regionMask[5 * W() + 10 + i] = maskBytes[i];
  Show({4});
  SetImage(3, 1, {100, 100, 100});
  std::vector<uint8_t> expected = Expect(10, 5, 10, 5, 13, 6, [](int32_t, int32_t, int32_t, int32_t) { return 99; });
  DrawOnScreen(1, 10, 5);
  EXPECT_EQ(OverlayDiff(expected), "");
  SetImage(3, 1, {1, 1, 1});
  FillOverlay(9);
  expected = Expect(10, 5, 10, 5, 13, 6, [](int32_t, int32_t, int32_t, int32_t) { return 0; });
  DrawOnScreen(1, 10, 5);
  EXPECT_EQ(OverlayDiff(expected), "");
}

TEST_F(Compositing, OnlyShownLayersInFrontFade) {
  SetImage(2, 2, std::vector<uint8_t>(4, 255));
  UniformRegion(2, 0, 0, 16, 16, 255, 255);  // hides wholly where it covers
  struct Case {
    const char* label;
    int32_t flakeLayer;
    std::initializer_list<int32_t> shown;
    int32_t x;  // 14: wholly inside layer 2's region; 15: half outside
    bool hidden;
  };
  const Case cases[] = {
      {"shown layer in front", 1, {1, 2}, 14, true},
      {"flake's own layer not shown", 0, {2}, 14, true},
      {"layer in front not shown", 1, {0, 1, 3}, 14, false},
      {"the flake's own layer", 2, {0, 1, 2, 3}, 14, false},
      {"a layer behind", 3, {2, 3}, 14, false},
      {"the front layer", 15, {2, 15}, 14, false},
  };
  for (const Case& c : cases) {
    for (int32_t x : {14, 15}) {
      SCOPED_TRACE(::testing::Message() << c.label << " at x " << x);
      Show(c.shown);
      FillOverlay(static_cast<uint32_t>(x));
      const std::vector<uint8_t> expected = Expect(x, 3, x, 3, x + 2, 5, [&](int32_t, int32_t, int32_t px, int32_t) {
        return c.hidden && px < 16 ? 0 : 255;
      });
      DrawOnScreen(c.flakeLayer, x, 3);
      EXPECT_EQ(OverlayDiff(expected), "");
    }
  }
}

TEST_F(Compositing, ExcludedPixelsKeepTheirValue) {
  SetImage(4, 4, std::vector<uint8_t>(16, 255));
  MakeEmptyMap();
  for (int32_t i = 0; i < 4; ++i) gState->coverage[(8 + i) * W() + 8 + i] |= kCoverageExcluded;
  // A layer in front makes no difference to an excluded pixel.
  UniformRegion(6, 8, 8, 4, 4, 128, 255);
  Show({0, 6});
  FillOverlay(5);
  const std::vector<uint8_t> before = overlay_;
  const std::vector<uint8_t> expected = Expect(8, 8, 8, 8, 12, 12, [](int32_t, int32_t, int32_t, int32_t) { return 126; });
  DrawOnScreen(0, 8, 8);
  EXPECT_EQ(OverlayDiff(expected), "");
  for (int32_t i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Pixel(8 + i, 8 + i)[k], before[(8 + i) * Pitch() + 3 * (8 + i) + k]);
}

TEST_F(Compositing, ClipEdgesAreInclusiveLeftTopAndExclusiveRightBottom) {
  SetDistinctImage(5, 4);
  const int32_t cl = 10, ct = 12, cr = 30, cb = 25;
  struct Case {
    const char* label;
    int32_t x, y;
    // The part of the image drawn, in screen columns and rows (empty: none).
    int32_t left, top, right, bottom;
  };
  const Case cases[] = {
      {"inside", 15, 15, 15, 15, 20, 19},
      {"x = clipRight - 1: the first column", cr - 1, 15, cr - 1, 15, cr, 19},
      {"x = clipRight: nothing", cr, 15, 0, 0, 0, 0},
      {"x = clipLeft - width + 1: the last column", cl - 4, 15, cl, 15, cl + 1, 19},
      {"x = clipLeft - width: nothing", cl - 5, 15, 0, 0, 0, 0},
      {"x + width = clipRight: all columns", cr - 5, 15, cr - 5, 15, cr, 19},
      {"above clipTop", 15, ct - 3, 15, ct, 20, ct + 1},
      {"y = clipTop - height: nothing", 15, ct - 4, 0, 0, 0, 0},
      {"y = clipBottom - 1: the first row", 15, cb - 1, 15, cb - 1, 20, cb},
      {"y = clipBottom: nothing", 15, cb, 0, 0, 0, 0},
      {"y + height = clipBottom: all rows", 15, cb - 4, 15, cb - 4, 20, cb},
      {"top left corner", cl - 2, ct - 1, cl, ct, cl + 3, ct + 3},
      {"bottom right corner", cr - 2, cb - 3, cr - 2, cb - 3, cr, cb},
      {"far left", kIntMin, 15, 0, 0, 0, 0},
      {"far right", kIntMax - 2, 15, 0, 0, 0, 0},
      {"far up", 15, kIntMin + 1, 0, 0, 0, 0},
      {"far down", 15, kIntMax, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FillOverlay(static_cast<uint32_t>(c.x) * 31u + static_cast<uint32_t>(c.y));
    const std::vector<uint8_t> expected = Expect(c.x, c.y, c.left, c.top, c.right, c.bottom, Plain(256));
    Draw(0, c.x, c.y, cl, ct, cr, cb);
    EXPECT_EQ(OverlayDiff(expected), "");
  }
  // Empty clip rectangles draw nothing.
  for (const auto& clip : {std::vector<int32_t>{0, 0, 0, 0}, {20, 20, 20, 40}, {20, 20, 40, 20}, {30, 30, 10, 10}}) {
    const std::vector<uint8_t> before = overlay_;
    Draw(0, 20, 20, clip[0], clip[1], clip[2], clip[3]);
    EXPECT_EQ(OverlayDiff(before), "");
  }
}

TEST_F(Compositing, AlphaRowsAdvanceByTheImageWidth) {
  // A width argument narrower than the image draws its left columns, each
  // row read from the image's own row start.
  SetDistinctImage(6, 3);
  FillOverlay(8);
  const std::vector<uint8_t> expected = Expect(5, 5, 5, 5, 8, 8, Plain(256));
  DrawFlake(0, 0, 5, 5, 3, 3, 0, 0, W(), H(), 256);
  EXPECT_EQ(OverlayDiff(expected), "");
  // Zero or negative sizes draw nothing.
  const std::vector<uint8_t> before = overlay_;
  DrawFlake(0, 0, 5, 5, 0, 3, 0, 0, W(), H(), 256);
  DrawFlake(0, 0, 5, 5, 3, 0, 0, 0, W(), H(), 256);
  DrawFlake(0, 0, 5, 5, -3, 3, 0, 0, W(), H(), 256);
  EXPECT_EQ(OverlayDiff(before), "");
}

TEST_F(Compositing, SizesBeyondTheImageAreCutToIt) {
  // A width or height larger than the image draws the image and no more,
  // also when the clip starts inside it; nothing past the alpha bytes is
  // read (the sanitizer build sees it).
  SetDistinctImage(6, 3);
  struct Case {
    const char* what;
    int32_t clipLeft, clipTop;
    int64_t left, top;
  };
  for (const Case c : {Case{"whole image", 0, 0, 5, 5}, Case{"clip from column 2, row 1", 7, 6, 7, 6}}) {
    SCOPED_TRACE(c.what);
    FillOverlay(9);
    const std::vector<uint8_t> expected = Expect(5, 5, c.left, c.top, 11, 8, Plain(256));
    DrawFlake(0, 0, 5, 5, 20, 9, c.clipLeft, c.clipTop, W(), H(), 256);
    EXPECT_EQ(OverlayDiff(expected), "");
  }
}

TEST_F(Compositing, ChangesExactlyThreeBytesOfEachPixel) {
  // Full alpha over the last pixels of rows and over the last pixel of the
  // buffer: the byte after each pixel (the next row's first byte where the
  // row has no padding) keeps its value, and nothing past the buffer is read.
  SetImage(4, 4, std::vector<uint8_t>(16, 255));
  struct Place {
    int32_t x, y;
  };
  for (const Place& p : {Place{W() - 4, 0}, Place{W() - 4, 20}, Place{W() - 4, H() - 4}, Place{W() - 2, H() - 2},
                         Place{0, H() - 4}, Place{30, 30}}) {
    SCOPED_TRACE(::testing::Message() << p.x << ", " << p.y);
    FillOverlay(static_cast<uint32_t>(p.x + p.y));
    const std::vector<uint8_t> expected =
        Expect(p.x, p.y, p.x, p.y, std::min(p.x + 4, W()), std::min(p.y + 4, H()), Plain(256));
    DrawOnScreen(0, p.x, p.y);
    EXPECT_EQ(OverlayDiff(expected), "");
  }
}

TEST_F(CompositingPadded, RowPaddingIsNeverTouched) {
  SetImage(4, 4, std::vector<uint8_t>(16, 255));
  for (int32_t y : {0, 8, H() - 4}) {
    SCOPED_TRACE(y);
    FillOverlay(static_cast<uint32_t>(y));
    const std::vector<uint8_t> expected = Expect(W() - 3, y, W() - 3, y, W(), y + 4, Plain(256));
    Draw(0, W() - 3, y, -50, -50, W() + 50, H() + 50);
    EXPECT_EQ(OverlayDiff(expected), "");
  }
}

// A clip rectangle reaching beyond the screen is cut to it when drawing:
// flakes off every edge draw only their part on the screen. The clip comes
// from SetLayerClip, as the frame takes it.
TEST_F(Compositing, ClipBeyondScreenStaysInOverlay) {
  SetDistinctImage(6, 5);
  MakeEmptyMap();
  struct Clip {
    int32_t left, top, width, height;
  };
  const Clip clips[] = {
      {-20, 0, 100, 48}, {0, -20, 64, 100}, {0, 0, 100, 48}, {0, 0, 64, 100}, {-20, -20, 200, 200},
      {kIntMin, kIntMin, -1, -1}, {-1000000, -1000000, 2000000, 2000000}, {-5, -5, 10, 10}, {60, 44, 100, 100},
  };
  struct Place {
    int32_t x, y;
  };
  const Place places[] = {{-3, 10}, {-5, 10}, {-6, 10}, {61, 10}, {63, 10}, {64, 10}, {10, -2},
                          {10, -4}, {10, -5}, {10, 45}, {10, 47}, {10, 48}, {-3, -3}, {61, 46},
                          {-3, 46}, {61, -3}, {0, 0},   {58, 43}, {-100, -100}, {500, 500}};
  for (const Clip& clip : clips) {
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(0).Num(clip.left).Num(clip.top).Num(clip.width).Num(clip.height)),
              FILTER_OK);
    const SnowLayer& layer = gLayers[0];
    const int64_t left = std::max<int64_t>({layer.clipLeft, 0}), top = std::max<int64_t>({layer.clipTop, 0});
    const int64_t right = std::min<int64_t>({layer.clipRight, W()}), bottom = std::min<int64_t>({layer.clipBottom, H()});
    for (const Place& p : places) {
      SCOPED_TRACE(::testing::Message() << "clip " << layer.clipLeft << ", " << layer.clipTop << ", " << layer.clipRight
                                        << ", " << layer.clipBottom << ", flake at " << p.x << ", " << p.y);
      FillOverlay(static_cast<uint32_t>(p.x) * 7u + static_cast<uint32_t>(p.y));
      const int64_t l = std::max<int64_t>(left, p.x), t = std::max<int64_t>(top, p.y);
      const int64_t r = std::max<int64_t>(l, std::min<int64_t>(right, p.x + 6));
      const int64_t b = std::max<int64_t>(t, std::min<int64_t>(bottom, p.y + 5));
      const std::vector<uint8_t> expected = Expect(p.x, p.y, l, t, r, b, Plain(256));
      Draw(0, p.x, p.y, layer.clipLeft, layer.clipTop, layer.clipRight, layer.clipBottom);
      EXPECT_EQ(OverlayDiff(expected), "");
    }
  }
}

TEST_F(Compositing, NoCoverageMapDrawsPlainly) {
  SetDistinctImage(5, 5);
  ASSERT_EQ(gState->coverage, nullptr);
  Show({0, 1, 2, 15});
  for (int32_t layer : {0, 7}) {
    FillOverlay(static_cast<uint32_t>(layer));
    const std::vector<uint8_t> expected = Expect(-2, 44, 0, 44, 3, 48, Plain(200));
    DrawOnScreen(layer, -2, 44, 200);
    EXPECT_EQ(OverlayDiff(expected), "");
  }
}

// Opacities far outside what the filter makes, for the flake and for the
// region in front, only change pixel values, by the exact 32-bit arithmetic.
TEST_F(Compositing, ExtremeOpacitiesAreSafe) {
  SetDistinctImage(4, 4);
  const int32_t flakeOpacities[] = {258, 1000, -1, -256, kIntMax, kIntMin, 0x01000000};
  const int32_t scriptOpacities[] = {0, 255, 256, 1000, -1, -2, kIntMax, kIntMin, 65535};
  const std::vector<uint8_t> ramp = {0, 255, 130, 5, 0, 255, 7, 252, 255, 255, 0, 71, 255, 0, 20, 255};
  AddMask("front", 4, 4, ramp);
  for (int32_t script : scriptOpacities) {
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(9).Str("front").Num(20).Num(20).Num(script)), FILTER_OK);
    const int32_t stored = gLayers[9].regionOpacity;
    ASSERT_EQ(stored, script == 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(script) + 1u));
    Show({1, 9});
    for (int32_t opacity : flakeOpacities) {
      SCOPED_TRACE(::testing::Message() << "region opacity " << stored << " flake opacity " << opacity);
      FillOverlay(static_cast<uint32_t>(opacity) ^ static_cast<uint32_t>(script));
      const FlakeImage& image = gFlakeImages[0];
      const std::vector<uint8_t> expected = Expect(19, 19, 19, 19, 23, 23, [&](int32_t c, int32_t r, int32_t px, int32_t py) {
        const int32_t a = ScaledAlpha(image.alpha[r * image.width + c], opacity);
        if (px < 20 || py < 20) return a;
        const uint8_t m = ramp[static_cast<size_t>((py - 20) * 4 + (px - 20))];
        return m == 0 ? a : Faded(a, m, stored);
      });
      DrawOnScreen(1, 19, 19, opacity);
      EXPECT_EQ(OverlayDiff(expected), "");
    }
  }
}

TEST_F(Compositing, EmptiedSlotDrawsNothing) {
  const std::vector<uint8_t> alpha(6 * 4, 255);
  AddMask("flake", 6, 4, alpha);
  ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(3)), FILTER_OK);
  gLayers[0].groupImage[0] = 3;
  FillOverlay(1);
  std::vector<uint8_t> expected = Expect(10, 10, 10, 10, 16, 14, [](int32_t, int32_t, int32_t, int32_t) { return 255; });
  DrawOnScreen(0, 10, 10);
  ASSERT_EQ(OverlayDiff(expected), "");

  // A failed load empties the slot but keeps its size.
  ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("missing").Num(3)), FILTER_ERROR);
  ASSERT_EQ(gFlakeImages[3].alpha, nullptr);
  ASSERT_EQ(gFlakeImages[3].width, 6);
  ASSERT_EQ(gFlakeImages[3].height, 4);
  FillOverlay(2);
  const std::vector<uint8_t> before = overlay_;
  DrawOnScreen(0, 10, 10);
  EXPECT_EQ(OverlayDiff(before), "");
}

// A flake under a region that reaches off the screen is faded by the mask
// bytes that lie over it, and only there.
TEST_F(Compositing, OffScreenRegionFadesWhereItCovers) {
  const std::vector<uint8_t> mask = {255, 0, 130, 255, 5, 0, 255, 71, 255};  // 3 x 3
  AddMask("corner", 3, 3, mask);
  SetImage(4, 4, std::vector<uint8_t>(16, 255));
  struct Place {
    int32_t x, y;
  };
  for (const Place& region : {Place{-1, -1}, Place{W() - 2, H() - 2}, Place{-2, H() - 1}, Place{W() - 1, -2}}) {
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(5).Str("corner").Num(region.x).Num(region.y)), FILTER_OK);
    Show({0, 5});
    for (const Place& flake : {Place{-2, -2}, Place{W() - 3, H() - 3}, Place{-2, H() - 2}, Place{W() - 2, -2}}) {
      SCOPED_TRACE(::testing::Message() << "region at " << region.x << ", " << region.y << ", flake at " << flake.x
                                        << ", " << flake.y);
      FillOverlay(static_cast<uint32_t>(flake.x + region.y));
      const int64_t l = std::max(flake.x, 0), t = std::max(flake.y, 0);
      const int64_t r = std::min(flake.x + 4, W()), b = std::min(flake.y + 4, H());
      const std::vector<uint8_t> expected = Expect(flake.x, flake.y, l, t, r, b, [&](int32_t, int32_t, int32_t px, int32_t py) {
        const int32_t c = px - region.x, rr = py - region.y;
        if (c < 0 || rr < 0 || c >= 3 || rr >= 3) return 255;
        const uint8_t m = mask[static_cast<size_t>(rr * 3 + c)];
        return m == 0 ? 255 : Faded(255, m, 256);
      });
      DrawOnScreen(0, flake.x, flake.y);
      EXPECT_EQ(OverlayDiff(expected), "");
    }
  }
}

}  // namespace
