// One frame of one flake: wait, draw where it stands, step, fade in the
// lowest quarter of the screen, and respawn above the top edge when it has
// left play, with the random numbers drawn in a fixed order and number.
#include "anim/flake_motion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/alpha_codec.h"
#include "plugin/filter_state.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"

namespace {

using vengine::ArgList;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr int32_t kFadeLine = kHeight - (kHeight >> 2);  // 36
constexpr uint8_t kBackground = 40;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

using filter_views::FlakeFields;

// A running snow on a 64 x 48 screen of grey 40: layer 0, clipped to the
// whole screen, holds one flake of an opaque 2 x 2 image (slot 1) with the
// group opacity 256.
class FlakeMotion : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    LoadOpaqueImage(1, 2, 2);
    const int32_t screen = engine().CreateSurface(kWidth, kHeight);
    engine().FillSurface(screen, 0, 0, kWidth, kHeight, vengine::Rgb{kBackground, kBackground, kBackground});
    engine().SwitchScreen(screen, 0, 0);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(kWidth).Num(kHeight)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(1).Num(1).Num(256)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  }

  static Flake& TheFlake() { return gLayers[0].groupFlakes[0][0]; }

  static const uint8_t* OverlayPixel(int32_t x, int32_t y) {
    return gState->overlayBits + y * gState->overlayPitch + 3 * x;
  }
  static bool IsBackground(int32_t x, int32_t y) {
    const uint8_t* p = OverlayPixel(x, y);
    return p[0] == kBackground && p[1] == kBackground && p[2] == kBackground;
  }
  static bool IsWhite(int32_t x, int32_t y) {
    const uint8_t* p = OverlayPixel(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
  static int CountDrawnPixels() {
    int drawn = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) drawn += IsBackground(x, y) ? 0 : 1;
    return drawn;
  }

  void NextFrame() {
    AdvanceTimeMs(42);
    engine().FireTimers();
  }

  void ExpectRandomCalls(uint64_t before, uint64_t calls) {
    EXPECT_EQ(engine().RandomCalls() - before, calls);
    EXPECT_EQ(engine().RandomReplayRemaining(), 0u);
    EXPECT_EQ(engine().RandomReplayOverruns(), 0u);
  }

};

TEST_F(FlakeMotion, DrawsWhereItStandsThenMoves) {
  TheFlake() = Flake{10, 10, 3, 2, 0, 0, 256, 0};
  engine().ReplayRandom({});
  const uint64_t before = engine().RandomCalls();
  UpdateFlake(0, 0, 0);
  ExpectRandomCalls(before, 0);
  EXPECT_EQ(FlakeFields(TheFlake()), FlakeFields(Flake{13, 12, 3, 2, 10, 10, 256, 0}));
  for (int32_t y = 10; y < 12; ++y)
    for (int32_t x = 10; x < 12; ++x) EXPECT_TRUE(IsWhite(x, y)) << x << "," << y;
  EXPECT_EQ(CountDrawnPixels(), 4);
}

// A flake with delay 2 is skipped in two frames and drawn in the third.
TEST_F(FlakeMotion, WaitingFlakeIsFirstDrawnAfterItsDelay) {
  TheFlake() = Flake{20, 30, 1, 1, 50, 40, 256, 2};
  const int expectedDelay[] = {1, 0};
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    NextFrame();
    EXPECT_EQ(FlakeFields(TheFlake()), FlakeFields(Flake{20, 30, 1, 1, 50, 40, 256, expectedDelay[frame]}));
    EXPECT_EQ(CountDrawnPixels(), 0);
  }
  NextFrame();
  EXPECT_EQ(FlakeFields(TheFlake()), FlakeFields(Flake{21, 31, 1, 1, 20, 30, 256, 0}));
  EXPECT_TRUE(IsWhite(20, 30));
  EXPECT_TRUE(IsWhite(21, 31));
  EXPECT_EQ(CountDrawnPixels(), 4);
}

struct FadeCase {
  const char* name;
  int32_t y, dy;
  std::vector<uint32_t> random;
  int32_t opacityAfter;
};
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

class FlakeFade : public FlakeMotion, public ::testing::WithParamInterface<FadeCase> {};

// The fade tests the new y against H - (H >> 2) = 36 and costs one random
// number, of which the low two bits are taken off the opacity.
TEST_P(FlakeFade, FromTheLowestQuarterOn) {
  const FadeCase& c = GetParam();
  TheFlake() = Flake{10, c.y, 0, c.dy, 0, 0, 200, 0};
  engine().ReplayRandom(c.random);
  const uint64_t before = engine().RandomCalls();
  UpdateFlake(0, 0, 0);
  ExpectRandomCalls(before, c.random.size());
  EXPECT_EQ(TheFlake().y, c.y + c.dy);
  EXPECT_EQ(TheFlake().opacity, c.opacityAfter);
}

INSTANTIATE_TEST_SUITE_P(FlakeMotion, FlakeFade,
                         ::testing::Values(FadeCase{"OneLineAbove", kFadeLine - 3, 2, {}, 200},
                                           FadeCase{"AtTheLine", kFadeLine - 2, 2, {7}, 197},
                                           FadeCase{"OnlyTheLowTwoBits", kFadeLine - 2, 2, {0xFFFFFFFCu}, 200},
                                           FadeCase{"LosesOne", kFadeLine - 2, 2, {5}, 199},
                                           FadeCase{"TheNewYCounts", kFadeLine, -1, {}, 200},
                                           FadeCase{"FurtherDown", kFadeLine + 4, 1, {kAllOnes}, 197}),
                         [](const ::testing::TestParamInfo<FadeCase>& info) { return std::string(info.param.name); });

struct PlayCase {
  const char* name;
  int32_t windSpread;
  Flake start;  // x, y, dx, dy, opacity used; the rest is overwritten
  std::vector<uint32_t> random;
  Flake expected;
};
void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

class FlakePlay : public FlakeMotion, public ::testing::WithParamInterface<PlayCase> {};

// The out-of-play test on the new values: x >= W, y >= H, x <= -w or
// opacity <= 0. A flake out of play is respawned in the same frame at
// y = -h with x = R mod (W - w) = R mod 62, new steps (R mod 3 - 1 and
// R mod 2 + 1; no number for dx without wind) and the group's opacity,
// keeping prevX and prevY where it was just drawn.
TEST_P(FlakePlay, EdgesOfPlay) {
  const PlayCase& c = GetParam();
  ASSERT_EQ(Run(ArgList().Num(CommandSetWind).Num(c.windSpread).Num(1)), FILTER_OK);
  const Flake s = c.start;
  TheFlake() = Flake{s.x, s.y, s.dx, s.dy, -50, -50, s.opacity, 0};
  engine().ReplayRandom(c.random);
  const uint64_t before = engine().RandomCalls();
  UpdateFlake(0, 0, 0);
  ExpectRandomCalls(before, c.random.size());
  EXPECT_EQ(FlakeFields(TheFlake()), FlakeFields(c.expected));
  // Drawn before it moved, wherever it went.
  if (s.opacity > 0 && s.x >= 0 && s.y >= 0 && s.x < kWidth && s.y < kHeight) {
    EXPECT_FALSE(IsBackground(s.x, s.y));
  }
}

INSTANTIATE_TEST_SUITE_P(
    FlakeMotion, FlakePlay,
    ::testing::Values(
        PlayCase{"XReachesWMinusOne", 3, {61, 10, 2, 1, 0, 0, 256, 0}, {}, {63, 11, 2, 1, 61, 10, 256, 0}},
        // 0xFFFFFFFF mod 62 is 3; 4 mod 3 - 1 is 0; 7 mod 2 + 1 is 2.
        PlayCase{"XReachesW", 3, {62, 10, 2, 1, 0, 0, 256, 0}, {kAllOnes, 4, 7}, {3, -2, 0, 2, 62, 10, 256, 0}},
        PlayCase{"XReachesWWithoutWind", 0, {62, 10, 2, 1, 0, 0, 256, 0}, {kAllOnes, 7}, {3, -2, 0, 2, 62, 10, 256, 0}},
        PlayCase{"XStaysAtMinusWPlusOne", 3, {0, 10, -1, 1, 0, 0, 256, 0}, {}, {-1, 11, -1, 1, 0, 10, 256, 0}},
        PlayCase{"XReachesMinusW", 3, {0, 10, -2, 1, 0, 0, 256, 0}, {5, 0, 0}, {5, -2, -1, 1, 0, 10, 256, 0}},
        PlayCase{"YReachesHMinusOne", 3, {5, 44, 0, 3, 0, 0, 256, 0}, {0}, {5, 47, 0, 3, 5, 44, 256, 0}},
        // The fade's number comes first, then the respawn's three.
        PlayCase{"YReachesH", 3, {5, 45, 0, 3, 0, 0, 256, 0}, {0, 61, 2, 1}, {61, -2, 1, 2, 5, 45, 256, 0}},
        PlayCase{"FadedOutOnScreen", 3, {5, 40, 0, 1, 0, 0, 3, 0}, {3, 10, 1, 0}, {10, -2, 0, 1, 5, 40, 256, 0}},
        PlayCase{"FadedToOneStaysInPlay", 3, {5, 40, 0, 1, 0, 0, 3, 0}, {2}, {5, 41, 0, 1, 5, 40, 1, 0}},
        PlayCase{"OpacityZeroAboveTheFade", 3, {5, 10, 0, 1, 0, 0, 0, 0}, {1, 1, 1}, {1, -2, 0, 2, 5, 10, 256, 0}},
        PlayCase{"NegativeOpacity", 3, {5, 10, 0, 1, 0, 0, -5, 0}, {1, 1, 1}, {1, -2, 0, 2, 5, 10, 256, 0}},
        PlayCase{"NoTopEdge", 3, {5, -100, 0, 1, 0, 0, 256, 0}, {}, {5, -99, 0, 1, 5, -100, 256, 0}}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

// The respawn happens in the frame in which the flake leaves play; the
// next frame erases the image it left at its last place and draws it at its
// new place, above the top edge.
TEST_F(FlakeMotion, RespawnedFlakeIsErasedAtItsLastPlaceNextFrame) {
  TheFlake() = Flake{62, 20, 2, 1, 62, 20, 256, 0};
  engine().ReplayRandom({30, 1, 1});
  NextFrame();
  EXPECT_EQ(FlakeFields(TheFlake()), FlakeFields(Flake{30, -2, 0, 2, 62, 20, 256, 0}));
  EXPECT_TRUE(IsWhite(62, 20));
  EXPECT_TRUE(IsWhite(63, 21));
  EXPECT_EQ(CountDrawnPixels(), 4);
  NextFrame();
  EXPECT_EQ(CountDrawnPixels(), 0);  // drawn at y = -2, wholly above the screen
  EXPECT_EQ(FlakeFields(TheFlake()), FlakeFields(Flake{30, 0, 0, 2, 30, -2, 256, 0}));
  NextFrame();
  EXPECT_TRUE(IsWhite(30, 0));
  EXPECT_TRUE(IsWhite(31, 1));
  EXPECT_EQ(CountDrawnPixels(), 4);
}

// An image reloaded into a slot in use, now as wide as the screen, makes
// W - w zero: the respawn still draws its number and takes x = 0.
TEST_F(FlakeMotion, ZeroDivisorGivesZero) {
  LoadOpaqueImage(1, kWidth, 2);
  TheFlake() = Flake{1, 20, 63, 1, 1, 20, 256, 0};
  engine().ReplayRandom({12345, 2, 0});
  const uint64_t before = engine().RandomCalls();
  NextFrame();
  ExpectRandomCalls(before, 3);
  EXPECT_EQ(FlakeFields(TheFlake()), FlakeFields(Flake{0, -2, 1, 1, 1, 20, 256, 0}));
  // Drawn from x 1, cut at the screen's right edge.
  EXPECT_TRUE(IsBackground(0, 20));
  for (int32_t x = 1; x < kWidth; ++x) EXPECT_TRUE(IsWhite(x, 20)) << x;
  NextFrame();
  EXPECT_EQ(CountDrawnPixels(), 0);
}

// A layer that never had a region or clip rectangle has the empty clip
// 0, 0, 0, 0: its flakes move, fade and respawn, but none is drawn.
TEST_F(FlakeMotion, BlankClipMovesButDrawsNothing) {
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(1).Num(1).Num(1).Num(256)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(0).Num(1).Num(1)), FILTER_OK);
  Flake& flake = gLayers[1].groupFlakes[0][0];
  flake = Flake{10, 45, 1, 1, 10, 45, 256, 0};
  engine().ReplayRandom({0, 0, 0, 0, 0, 0});
  const uint64_t before = engine().RandomCalls();
  NextFrame();
  EXPECT_EQ(FlakeFields(flake), FlakeFields(Flake{11, 46, 1, 1, 10, 45, 256, 0}));
  NextFrame();
  NextFrame();
  // 47, then 48: out, respawned at x = 0.
  ExpectRandomCalls(before, 6);
  EXPECT_EQ(FlakeFields(flake), FlakeFields(Flake{0, -2, -1, 1, 12, 47, 256, 0}));
  EXPECT_EQ(CountDrawnPixels(), 0);
}

// Frames visit shown layers only; a hidden layer's flakes keep every value.
TEST_F(FlakeMotion, HiddenLayerKeepsItsFlakes) {
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(1).Num(1).Num(1).Num(256)), FILTER_OK);
  Flake& hidden = gLayers[1].groupFlakes[0][0];
  hidden = Flake{10, 20, 1, 1, 3, 4, 99, 5};
  const uint64_t before = engine().RandomCalls();
  TheFlake() = Flake{10, 10, 0, 1, 10, 10, 256, 0};
  NextFrame();
  NextFrame();
  EXPECT_EQ(FlakeFields(hidden), FlakeFields(Flake{10, 20, 1, 1, 3, 4, 99, 5}));
  EXPECT_EQ(engine().RandomCalls(), before);
  EXPECT_EQ(TheFlake().y, 12);
}

}  // namespace
