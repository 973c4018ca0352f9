// Exchanging the pixels of two rectangles, as pausing and resuming do.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/filter_state.h"
#include "render/row_copiers.h"
#include "support/filter_views.h"

namespace {

using Picture = filter_views::PitchedPicture;

Picture MakePicture(int32_t width, int32_t height, int32_t pitch, uint8_t seed) {
  return filter_views::MakePitchedPicture(width, height, pitch, seed, 197, 253);
}

// The rectangle that a swap must exchange: w x h pixels at (x, y) in the
// first picture and at (secondX, secondY) in the second.
struct Exchanged {
  int32_t x, y, w, h, secondX, secondY;
};

// Every byte of both pictures: the bytes of the exchanged pixels hold the
// other picture's former bytes, every other byte (padding, the bytes after
// each row, pixels outside) is as it was.
void ExpectExchanged(const Picture& first, const Picture& firstBefore, const Picture& second,
                     const Picture& secondBefore, const Exchanged& e) {
  int mismatches = 0;
  auto check = [&](const Picture& now, const Picture& before, const Picture& other, int32_t x0, int32_t y0,
                   int32_t ox0, int32_t oy0, const char* which) {
    for (int32_t y = 0; y < now.height; ++y) {
      for (int32_t b = 0; b < now.pitch; ++b) {
        const size_t at = static_cast<size_t>(y) * now.pitch + b;
        const bool inside = y >= y0 && y < y0 + e.h && b >= 3 * x0 && b < 3 * (x0 + e.w);
        uint8_t want = before.bytes[at];
        if (inside) want = other.bytes[static_cast<size_t>(oy0 + y - y0) * other.pitch + 3 * ox0 + (b - 3 * x0)];
        if (now.bytes[at] != want && ++mismatches <= 5)
          ADD_FAILURE() << which << ": byte " << b << " of row " << y << (inside ? " (exchanged)" : " (untouched)")
                        << " is " << int(now.bytes[at]) << ", want " << int(want);
      }
    }
  };
  check(first, firstBefore, secondBefore, e.x, e.y, e.secondX, e.secondY, "first");
  check(second, secondBefore, firstBefore, e.secondX, e.secondY, e.x, e.y, "second");
  EXPECT_EQ(mismatches, 0);
}

// SwapRows clips the first rectangle against the screen in gState.
class SwapRows : public ::testing::Test {
 protected:
  static constexpr int32_t kScreenWidth = 24;
  static constexpr int32_t kScreenHeight = 16;

  void SetUp() override {
    saved_ = gState;
    std::memset(static_cast<void*>(&state_), 0, sizeof state_);
    state_.width = kScreenWidth;
    state_.height = kScreenHeight;
    gState = &state_;
  }
  void TearDown() override { gState = saved_; }

  static void Swap(Picture& first, int32_t x, int32_t y, int32_t w, int32_t h, Picture& second, int32_t secondX,
                   int32_t secondY) {
    ::SwapRows(first.bytes.data(), x, y, w, h, second.bytes.data(), secondX, secondY, first.pitch, second.pitch);
  }

  FilterState state_{};
  FilterState* saved_ = nullptr;
};

struct SwapCase {
  const char* label;
  int32_t x, y, w, h, secondX, secondY;
  Exchanged exchanged;
};

// First: the screen surface, 30 x 20 with pitch 92 (two bytes of padding).
// Second: the overlay, screen-sized (24 x 16, pitch 72, no padding).
const SwapCase kSwapCases[] = {
    {"whole screen, as a pause", 0, 0, 24, 16, 0, 0, {0, 0, 24, 16, 0, 0}},
    {"at y = 10 with different pitches", 3, 10, 5, 4, 11, 2, {3, 10, 5, 4, 11, 2}},
    {"one pixel", 7, 7, 1, 1, 0, 15, {7, 7, 1, 1, 0, 15}},
    {"odd width, rows ending mid-word", 1, 1, 7, 3, 2, 5, {1, 1, 7, 3, 2, 5}},
    {"cut at the right and bottom edges", 20, 13, 10, 10, 0, 0, {20, 13, 4, 3, 0, 0}},
    {"left of and above the screen: the second moves by the cut", -2, -3, 6, 5, 4, 4, {0, 0, 4, 2, 6, 7}},
};

TEST_F(SwapRows, ExchangesExactlyThePixelsAndNothingElse) {
  for (const SwapCase& c : kSwapCases) {
    SCOPED_TRACE(c.label);
    Picture first = MakePicture(30, 20, SurfacePitch(30), 1);
    Picture second = MakePicture(kScreenWidth, kScreenHeight, SurfacePitch(kScreenWidth), 128);
    const Picture firstBefore = first, secondBefore = second;
    Swap(first, c.x, c.y, c.w, c.h, second, c.secondX, c.secondY);
    ExpectExchanged(first, firstBefore, second, secondBefore, c.exchanged);
  }
}

TEST_F(SwapRows, TwiceIsIdentity) {
  for (const SwapCase& c : kSwapCases) {
    SCOPED_TRACE(c.label);
    Picture first = MakePicture(30, 20, SurfacePitch(30), 5);
    Picture second = MakePicture(kScreenWidth, kScreenHeight, SurfacePitch(kScreenWidth), 66);
    const std::vector<uint8_t> firstBefore = first.bytes, secondBefore = second.bytes;
    Swap(first, c.x, c.y, c.w, c.h, second, c.secondX, c.secondY);
    EXPECT_NE(first.bytes, firstBefore);
    Swap(first, c.x, c.y, c.w, c.h, second, c.secondX, c.secondY);
    EXPECT_EQ(first.bytes, firstBefore);
    EXPECT_EQ(second.bytes, secondBefore);
  }
}

// The first rectangle starts at row 10 of a buffer whose pitch differs from
// the second's; each finds its rows with its own pitch.
TEST_F(SwapRows, EachRectangleUsesItsOwnPitch) {
  Picture first(MakePicture(kScreenWidth, kScreenHeight, 100, 9));  // pitch 100, wider than the rows
  Picture second(MakePicture(10, 6, 32, 200));                       // pitch 32 for 10 pixels
  const Picture firstBefore = first, secondBefore = second;
  Swap(first, 2, 10, 8, 5, second, 1, 1);
  for (int32_t r = 0; r < 5; ++r) {
    for (int32_t c = 0; c < 8; ++c) {
      SCOPED_TRACE(::testing::Message() << "row " << r << " column " << c);
      const size_t inFirst = static_cast<size_t>(10 + r) * 100 + 3 * (2 + c);
      const size_t inSecond = static_cast<size_t>(1 + r) * 32 + 3 * (1 + c);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(first.bytes[inFirst + k], secondBefore.bytes[inSecond + k]);
        EXPECT_EQ(second.bytes[inSecond + k], firstBefore.bytes[inFirst + k]);
      }
    }
  }
  ExpectExchanged(first, firstBefore, second, secondBefore, {2, 10, 8, 5, 1, 1});
}

// The byte after the last pixel of every row of either rectangle: the next
// pixel, row padding, or the first byte of the next row.
TEST_F(SwapRows, ByteAfterEachRowIsUnchanged) {
  const struct {
    int32_t w, firstPitch, secondPitch;
  } shapes[] = {{5, 72, 72}, {8, 25, 26}, {3, 10, 11}, {23, 73, 72}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(::testing::Message() << "width " << s.w << ", pitches " << s.firstPitch << " and " << s.secondPitch);
    Picture first = MakePicture(kScreenWidth, kScreenHeight, s.firstPitch, 31);
    Picture second = MakePicture(kScreenWidth, kScreenHeight, s.secondPitch, 47);
    const Picture firstBefore = first, secondBefore = second;
    Swap(first, 0, 2, s.w, 6, second, 0, 4);
    for (int32_t r = 0; r < 6; ++r) {
      const size_t afterFirst = static_cast<size_t>(2 + r) * s.firstPitch + 3 * s.w;
      const size_t afterSecond = static_cast<size_t>(4 + r) * s.secondPitch + 3 * s.w;
      EXPECT_EQ(first.bytes[afterFirst], firstBefore.bytes[afterFirst]) << "row " << r;
      EXPECT_EQ(second.bytes[afterSecond], secondBefore.bytes[afterSecond]) << "row " << r;
    }
    ExpectExchanged(first, firstBefore, second, secondBefore, {0, 2, s.w, 6, 0, 4});
  }
}

// Buffers of exactly width x height pixels with no row padding: the last
// pixel of each ends its buffer, and nothing past it may be touched (the
// sanitizer build reports a word access that reaches past it).
TEST_F(SwapRows, LastPixelOfUnpaddedBuffer) {
  const struct {
    const char* label;
    int32_t x, y, w, h;
  } cases[] = {
      {"whole buffer", 0, 0, kScreenWidth, kScreenHeight},
      {"last pixel alone", kScreenWidth - 1, kScreenHeight - 1, 1, 1},
      {"last row", 0, kScreenHeight - 1, kScreenWidth, 1},
      {"last column", kScreenWidth - 1, 0, 1, kScreenHeight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Picture first = MakePicture(kScreenWidth, kScreenHeight, 3 * kScreenWidth, 77);
    Picture second = MakePicture(kScreenWidth, kScreenHeight, 3 * kScreenWidth, 177);
    const Picture firstBefore = first, secondBefore = second;
    Swap(first, c.x, c.y, c.w, c.h, second, c.x, c.y);
    ExpectExchanged(first, firstBefore, second, secondBefore, {c.x, c.y, c.w, c.h, c.x, c.y});
  }
  // A 5-pixel row whose pitch is its 15 bytes, against the pitch rule: the
  // last pixel's three bytes are the buffer's last three.
  state_.width = 5;
  state_.height = 3;
  Picture first = MakePicture(5, 3, 15, 3), second = MakePicture(5, 3, 15, 99);
  const Picture firstBefore = first, secondBefore = second;
  Swap(first, 4, 2, 1, 1, second, 4, 2);
  ExpectExchanged(first, firstBefore, second, secondBefore, {4, 2, 1, 1, 4, 2});
}

TEST_F(SwapRows, EmptyRectanglesChangeNothing) {
  const struct {
    const char* label;
    int32_t x, y, w, h, secondX, secondY;
  } cases[] = {
      {"width 0", 0, 0, 0, 4, 0, 0},
      {"height 0", 0, 0, 4, 0, 0, 0},
      {"negative width", 4, 0, -4, 4, 0, 0},
      {"negative height", 0, 4, 4, -1, 0, 0},
      {"right of the screen", kScreenWidth, 0, 4, 4, 0, 0},
      {"below the screen", 0, kScreenHeight, 4, 4, 0, 0},
      {"wholly left of the screen", -4, 0, 4, 4, 4, 0},
      {"second still left of its buffer after the cut", -2, 0, 6, 4, -3, 0},
      {"second above its buffer", 0, 0, 4, 4, 0, -1},
      {"second beyond the number range after the cut", -2, -2, 6, 6, INT32_MAX - 1, INT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Picture first = MakePicture(kScreenWidth, kScreenHeight, 72, 12);
    Picture second = MakePicture(kScreenWidth, kScreenHeight, 72, 34);
    const std::vector<uint8_t> firstBefore = first.bytes, secondBefore = second.bytes;
    Swap(first, c.x, c.y, c.w, c.h, second, c.secondX, c.secondY);
    EXPECT_EQ(first.bytes, firstBefore);
    EXPECT_EQ(second.bytes, secondBefore);
  }
}

}  // namespace
