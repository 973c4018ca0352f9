// The restore pass that copies each 8-pixel block at most once, whether it
// marks a map of done blocks flake by flake or sums counts at the
// rectangles' corners: the same bytes as copying every flake's rectangle
// whole, through every copier this processor runs, on screens whose width
// is a multiple of 8 and on screens whose last block is partial, with
// images that fit the counts' margins and images that do not; no block
// copied twice in one pass; and the whole-rectangle pass when neither the
// counts nor the map can be allocated.
//
// The overlay and the screen surface are the test's own exact-size buffers
// (the screen larger than the overlay, shown from an origin other than
// 0, 0), so the sanitizer build sees any access past them.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "filter_fixture.h"
#include "xorshift.h"
#include "plugin/filter_state.h"
#include "plugin/mmx_state.h"
#include "render/restore_pass.h"
#include "render/row_copiers.h"
#include "support/filter_views.h"
#include "tests/support/processor_support.h"

namespace {

using vengine::ArgList;

constexpr int32_t kScreenX = 3, kScreenY = 2;  // the overlay's origin in the screen surface

// Every copy the pass makes, forwarded to the copier under test.
using Copy = filter_views::CopyCall;
filter_views::CopyRecorder gRecorder;

bool FailEveryAllocation(size_t) { return true; }

struct Screen {
  int32_t width, height;
};

class RestorePass : public FilterFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  RestorePass() : FilterFixture(GetParam().width, GetParam().height) {}

  void SetUp() override {
    FilterFixture::SetUp();
    const int32_t w = GetParam().width, h = GetParam().height;
    // Images up to 20 pixels, some as wide as several blocks, two groups on
    // each of three layers.
    const int32_t sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {8, 8}, {13, 4}, {20, 9}};
    for (int32_t slot = 0; slot < 6; ++slot) LoadOpaqueImage(slot, sizes[slot][0], sizes[slot][1]);
    for (int32_t layer = 0; layer < 3; ++layer)
      for (int32_t g = 0; g < 2; ++g)
        ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(layer).Num((layer * 2 + g) % 6).Num(40).Num(256)), FILTER_OK);
    gState->shownLayers = 0x7;
    gState->shownLayerCount = 3;
    overlay_.assign(static_cast<size_t>(gState->overlayPitch) * h, 0);
    gState->overlayBits = overlay_.data();
    const int32_t screenPitch = SurfacePitch(w + kScreenX);
    screen_.resize(static_cast<size_t>(screenPitch) * (h + kScreenY));
    for (size_t i = 0; i < screen_.size(); ++i) screen_[i] = static_cast<uint8_t>(i * 7 + i / 301);
    gState->screenBits = screen_.data();
    gState->screenPitch = screenPitch;
    gState->screenX = kScreenX;
    gState->screenY = kScreenY;
    chosenCopier_ = gCachedRowCopier;
  }
  void TearDown() override {
    gRecorder.Uninstall();
    gCachedRowCopier = chosenCopier_;
    gRestoreMode = RestoreMode::EachBlockOnce;
    gState->overlayBits = nullptr;
    gState->screenBits = nullptr;
    FilterFixture::TearDown();
  }

  uint32_t Next() { return random_.Next(); }
  // Last places all over the screen and off its edges, many overlapping.
  void ScatterFlakes() {
    const int32_t w = GetParam().width, h = GetParam().height;
    for (int32_t layer = 0; layer < 3; ++layer)
      for (int32_t g = 0; g < 2; ++g)
        for (int32_t i = 0; i < gLayers[layer].groupSize[g]; ++i) {
          Flake& f = gLayers[layer].groupFlakes[g][i];
          f.prevX = static_cast<int32_t>(Next() % static_cast<uint32_t>(w + 30)) - 22;
          f.prevY = static_cast<int32_t>(Next() % static_cast<uint32_t>(h + 30)) - 22;
        }
  }
  // The overlay after one pass in the mode from a known picture.
  std::vector<uint8_t> PassFrom(const std::vector<uint8_t>& picture, RestoreMode mode) {
    overlay_ = picture;
    gState->overlayBits = overlay_.data();
    gRestoreMode = mode;
    gRecorder.calls.clear();
    RestoreFlakeRects();
    return overlay_;
  }
  std::vector<uint8_t> Picture(uint32_t seed) const {
    std::vector<uint8_t> p(overlay_.size());
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 13 + seed) ^ (i >> 5));
    return p;
  }

  // Blocks of 8 pixels on a row that the recorded copies moved.
  static int64_t CopiedBlocks() {
    int64_t blocks = 0;
    for (const Copy& c : gRecorder.calls) blocks += static_cast<int64_t>(c.height) * ((c.width + 7) / 8);
    return blocks;
  }

  // The blocks of 8 pixels on a screen row that the recorded copies moved.
  static std::set<std::tuple<int32_t, int32_t>> CopiedBlockSet() {
    const int32_t w = GetParam().width, h = GetParam().height;
    std::set<std::tuple<int32_t, int32_t>> blocks;
    for (const Copy& c : gRecorder.calls)
      for (int32_t y = c.y; y < c.y + c.height && y < h; ++y)
        for (int32_t x = c.x; x < c.x + c.width && x < w; x += 8) blocks.insert({x / 8, y});
    return blocks;
  }

  template <typename Body>
  void ForEachCopier(Body body) {
    const struct {
      const char* name;
      RowCopier copier;
    } copiers[] = {{"Streaming", CopyRowsStreaming}, {"Mmx", CopyRowsMmx}, {"Sse2", CopyRowsSse2},
                   {"Plain", CopyRowsPlain}};
    for (const auto& c : copiers) {
      if (!RowCopierRunsHere(c.copier)) continue;
      SCOPED_TRACE(c.name);
      gCachedRowCopier = c.copier;
      gRecorder.Install();
      // EndMmx releases what this copier used.
      FilterState flags = *gState;
      flags.hasMmx = c.copier != CopyRowsPlain;
      flags.hasStreamingStores = c.copier == CopyRowsStreaming;
      flags.hasAmdExtensions = 0;
      gMmxRelease = ChooseMmxRelease(flags);
      body();
    }
  }

  XorShift32 random_{88172645u};
  std::vector<uint8_t> overlay_, screen_;
  RowCopier chosenCopier_ = nullptr;
};

// The ways of copying each block once (the map in flake order and in
// the rectangles' row order, the sums), and the mode that picks one.
const RestoreMode kEachBlockOnceModes[] = {RestoreMode::EachBlockOnceByFlake, RestoreMode::EachBlockOnceInRowOrder,
                                           RestoreMode::EachBlockOnceBySums, RestoreMode::EachBlockOnce};

TEST_P(RestorePass, EachBlockOnceGivesTheBytesOfEveryRectangle) {
  ForEachCopier([&] {
    for (uint32_t pass = 0; pass < 30; ++pass) {
      ScatterFlakes();
      const std::vector<uint8_t> picture = Picture(pass);
      const std::vector<uint8_t> whole = PassFrom(picture, RestoreMode::EveryRectangle);
      ASSERT_NE(whole, picture) << "the pass copied nothing";
      const int64_t wholeBlocks = CopiedBlocks();
      for (RestoreMode mode : kEachBlockOnceModes) {
        const std::vector<uint8_t> once = PassFrom(picture, mode);
        ASSERT_EQ(once, whole) << "pass " << pass << ", mode " << static_cast<int>(mode);
        EXPECT_LT(CopiedBlocks(), wholeBlocks) << "overlapping flakes, yet no block was skipped";
      }
    }
  });
}

// Every block that the flakes' rectangles hold is copied exactly once.
TEST_P(RestorePass, CopiesEveryBlockOfTheRectanglesOnce) {
  const int32_t w = GetParam().width;
  ForEachCopier([&] {
    ScatterFlakes();
    PassFrom(Picture(1), RestoreMode::EveryRectangle);
    const std::set<std::tuple<int32_t, int32_t>> wanted = CopiedBlockSet();
    for (RestoreMode mode : kEachBlockOnceModes) {
      SCOPED_TRACE(static_cast<int>(mode));
      PassFrom(Picture(1), mode);
      std::set<std::tuple<int32_t, int32_t>> copied;
      for (const Copy& c : gRecorder.calls) {
        EXPECT_EQ(c.x % 8, 0);
        EXPECT_EQ(c.width % 8, 0);
        for (int32_t y = c.y; y < c.y + c.height; ++y)
          for (int32_t x = c.x; x < c.x + c.width && x < w; x += 8)
            EXPECT_TRUE(copied.insert({x / 8, y}).second) << "block " << x / 8 << " of row " << y << " copied twice";
      }
      EXPECT_EQ(copied, wanted);
    }
  });
}

// Images wider or taller than 64 pixels (or both), and last places at the
// ends of the 32-bit range and one pixel either side of every screen edge:
// the same bytes and the same blocks as copying every rectangle whole.
TEST_P(RestorePass, LargeImagesAndFarPlacesGiveTheBytesOfEveryRectangle) {
  const int32_t w = GetParam().width, h = GetParam().height;
  // Loaded after the groups were spawned, as a script may.
  const int32_t sizes[][2] = {{72, 3}, {5, 72}, {70, 90}};
  for (int32_t slot = 3; slot < 6; ++slot) LoadOpaqueImage(slot, sizes[slot - 3][0], sizes[slot - 3][1]);
  const int32_t far[] = {INT32_MIN, INT32_MIN + 1, -1000, 0, 1, 999, INT32_MAX - 1, INT32_MAX};
  ForEachCopier([&] {
    for (uint32_t pass = 0; pass < 12; ++pass) {
      ScatterFlakes();
      for (int32_t layer = 0; layer < 3; ++layer)
        for (int32_t g = 0; g < 2; ++g) {
          const FlakeImage& image = GroupImage(gLayers[layer], g);
          const int32_t edges[] = {-image.width, -image.width + 1, -1, w - 1, w, w - 8};
          const int32_t rows[] = {-image.height, -image.height + 1, -1, h - 1, h, h / 2};
          for (int32_t i = 0; i < gLayers[layer].groupSize[g]; i += 2) {
            Flake& f = gLayers[layer].groupFlakes[g][i];
            const uint32_t pick = Next();
            if (pick % 3 == 0) f.prevX = far[Next() % 8];
            if (pick % 3 == 1) f.prevX = edges[Next() % 6];
            if (pick % 5 == 0) f.prevY = far[Next() % 8];
            if (pick % 5 == 1) f.prevY = rows[Next() % 6];
          }
        }
      const std::vector<uint8_t> picture = Picture(pass);
      const std::vector<uint8_t> whole = PassFrom(picture, RestoreMode::EveryRectangle);
      const std::set<std::tuple<int32_t, int32_t>> wanted = CopiedBlockSet();
      for (RestoreMode mode : kEachBlockOnceModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        ASSERT_EQ(PassFrom(picture, mode), whole) << "pass " << pass;
        EXPECT_EQ(CopiedBlockSet(), wanted);
      }
    }
  });
}

// Without its counts and its map the pass copies every rectangle, the same calls as the
// whole-rectangle pass.
TEST_P(RestorePass, WithoutAMapCopiesEveryRectangle) {
  ForEachCopier([&] {
    ScatterFlakes();
    const std::vector<uint8_t> whole = PassFrom(Picture(2), RestoreMode::EveryRectangle);
    const std::vector<Copy> wholeCopies = gRecorder.calls;
    ReleaseRestoreMap();
    gPlatformTestHooks.heapShouldFail = FailEveryAllocation;
    const std::vector<uint8_t> once = PassFrom(Picture(2), RestoreMode::EachBlockOnce);
    gPlatformTestHooks.heapShouldFail = nullptr;
    EXPECT_EQ(RestoreBlocksHeld(), 0);
    EXPECT_EQ(once, whole);
    ASSERT_EQ(gRecorder.calls.size(), wholeCopies.size());
    for (size_t i = 0; i < gRecorder.calls.size(); ++i) {
      EXPECT_EQ(gRecorder.calls[i].x, wholeCopies[i].x);
      EXPECT_EQ(gRecorder.calls[i].y, wholeCopies[i].y);
      EXPECT_EQ(gRecorder.calls[i].width, wholeCopies[i].width);
      EXPECT_EQ(gRecorder.calls[i].height, wholeCopies[i].height);
    }
  });
}

// 64: whole blocks; 37 and 61: a last block of 5 pixels (some rectangles
// cut there to 1 or 2 pixels); 203: more than 25 blocks a row; 530: a
// last block of 2 pixels and rows longer than one 64-bit word of the map.
INSTANTIATE_TEST_SUITE_P(Screens, RestorePass,
                         ::testing::Values(Screen{64, 48}, Screen{37, 23}, Screen{61, 40}, Screen{203, 31},
                                           Screen{530, 12}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
