// Flake groups and the wind: how AddFlakeGroup and SetWind read their
// arguments, what a failure leaves behind, and the starting values of every
// flake as they follow from the engine's random numbers, drawn in a fixed
// order and number.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "anim/flake_motion.h"
#include "engine/alpha_codec.h"
#include "plugin/filter_state.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"

namespace {

using vengine::ArgList;

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

using filter_views::FlakeFields;

// The screen is 64 x 48. Slot 1 holds a 4 x 3 image (W - w = 60, H - h = 45),
// slot 2 a 7 x 5 one (57, 43).
class FlakeGroups : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    LoadOpaqueImage(1, 4, 3);
    LoadOpaqueImage(2, 7, 5);
  }

  static ArgList Group(int32_t layer, int32_t image, int32_t count, int32_t opacity) {
    return ArgList().Num(CommandAddFlakeGroup).Num(layer).Num(image).Num(count).Num(opacity);
  }
  static ArgList Group(int32_t layer, int32_t image, int32_t count, int32_t opacity, int32_t fromTop) {
    return Group(layer, image, count, opacity).Num(fromTop);
  }

  // Every random number asked for since the last replay was one of those
  // given, each drawn as Random(-1, 0).
  void ExpectReplayUsedUp(uint64_t callsBefore, size_t given) {
    EXPECT_EQ(engine().RandomCalls() - callsBefore, given);
    EXPECT_EQ(engine().RandomReplayRemaining(), 0u);
    EXPECT_EQ(engine().RandomReplayOverruns(), 0u);
    for (const std::string& line : engine().Log().LinesOf("Random")) EXPECT_EQ(line, "Random -1 0");
  }

};

// ---- Argument forms ----

TEST_F(FlakeGroups, NumbersOfEveryKindAreAccepted) {
  engine().SetNumberVar("layer", 4);
  engine().SetNumberRef("count", 3);
  engine().SetNumberVar("opacity", 77);
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).NumVar("layer").Num(2).NumRef("count").NumVar("opacity")), FILTER_OK);
  const SnowLayer& layer = gLayers[4];
  EXPECT_EQ(layer.groupCount, 1);
  EXPECT_EQ(layer.groupImage[0], 2);
  EXPECT_EQ(layer.groupSize[0], 3);
  EXPECT_EQ(layer.groupOpacity[0], 77);
  EXPECT_EQ(layer.flakeCount, 3);
  EXPECT_EQ(gState->totalFlakes, 3);
  ASSERT_NE(layer.groupFlakes[0], nullptr);
  EXPECT_EQ(AlignedBlockSize(layer.groupFlakes[0]), 3 * sizeof(Flake));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layer.groupFlakes[0][i].opacity, 77);
}

TEST_F(FlakeGroups, FromTopZeroAndAbsentAreAlikeAndLaterArgumentsAreIgnored) {
  const ArgList forms[] = {
      Group(3, 1, 2, 90),
      Group(4, 1, 2, 90, 0),
      Group(5, 1, 2, 90, 0).Str("ignored").Other(5, 0),
  };
  for (const ArgList& form : forms) {
    const int32_t layer = static_cast<int32_t>(form.Items()[1].value);
    SCOPED_TRACE(layer);
    engine().ReplayRandom({10, 11, 12, 13, 20, 21, 22, 23});
    const uint64_t before = engine().RandomCalls();
    ASSERT_EQ(Run(form), FILTER_OK);
    ExpectReplayUsedUp(before, 8);
    const Flake* flakes = gLayers[layer].groupFlakes[0];
    ASSERT_NE(flakes, nullptr);
    // On screen at once: y from the fourth number, no delay.
    EXPECT_EQ(FlakeFields(flakes[0]), FlakeFields(Flake{10, 13, 1, 1, 10, 13, 90, 0}));
    EXPECT_EQ(FlakeFields(flakes[1]), FlakeFields(Flake{20, 23, -1, 1, 20, 23, 90, 0}));
  }
}

// A failed command keeps the values it read in the free slot, but the slot
// stays free: no array, no count, no random number.
TEST_F(FlakeGroups, FailuresKeepValuesReadButAddNoGroup) {
  struct Case {
    const char* name;
    ArgList args;
    bool imageRead, countRead, opacityRead;
  };
  const Case cases[] = {
      {"no layer", ArgList().Num(CommandAddFlakeGroup), false, false, false},
      {"layer is text", ArgList().Num(CommandAddFlakeGroup).Str("1"), false, false, false},
      {"layer 16", Group(16, 1, 2, 90), false, false, false},
      {"layer -1", Group(-1, 1, 2, 90), false, false, false},
      {"no image", ArgList().Num(CommandAddFlakeGroup).Num(1), false, false, false},
      {"image of unknown kind", ArgList().Num(CommandAddFlakeGroup).Num(1).Other(5, 0).Num(2).Num(90), false, false, false},
      {"no count", ArgList().Num(CommandAddFlakeGroup).Num(1).Num(2), true, false, false},
      {"count is text", ArgList().Num(CommandAddFlakeGroup).Num(1).Num(2).Str("2").Num(90), true, false, false},
      {"no opacity", ArgList().Num(CommandAddFlakeGroup).Num(1).Num(2).Num(5), true, true, false},
      {"opacity is text", ArgList().Num(CommandAddFlakeGroup).Num(1).Num(2).Num(5).StrVar("o"), true, true, false},
      {"fromTop is text", Group(1, 2, 5, 90).Str("1"), true, true, true},
      {"fromTop of unknown kind", Group(1, 2, 5, 90).Other(6, 1), true, true, true},
  };
  engine().SetStringVar("o", "x");
  ASSERT_EQ(Run(Group(1, 1, 1, 30)), FILTER_OK);  // slot 0 in use; slot 1 is the free one
  const Flake firstFlake = gLayers[1].groupFlakes[0][0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowLayer& layer = gLayers[1];
    layer.groupImage[1] = -11;
    layer.groupSize[1] = -12;
    layer.groupOpacity[1] = -13;
    const int64_t blocks = PlatformLiveHeapBlocks();
    const uint64_t randomBefore = engine().RandomCalls();
    EXPECT_EQ(Run(c.args), FILTER_ERROR);
    EXPECT_EQ(layer.groupImage[1], c.imageRead ? 2 : -11);
    EXPECT_EQ(layer.groupSize[1], c.countRead ? 5 : -12);
    EXPECT_EQ(layer.groupOpacity[1], c.opacityRead ? 90 : -13);
    EXPECT_EQ(layer.groupCount, 1);
    EXPECT_EQ(layer.flakeCount, 1);
    EXPECT_EQ(gState->totalFlakes, 1);
    EXPECT_EQ(layer.groupFlakes[1], nullptr);
    EXPECT_EQ(PlatformLiveHeapBlocks(), blocks);
    EXPECT_EQ(engine().RandomCalls(), randomBefore);
    EXPECT_EQ(FlakeFields(layer.groupFlakes[0][0]), FlakeFields(firstFlake));
  }
  // The next command to the layer overwrites the slot.
  ASSERT_EQ(Run(Group(1, 2, 2, 44)), FILTER_OK);
  EXPECT_EQ(gLayers[1].groupCount, 2);
  EXPECT_EQ(gLayers[1].groupImage[1], 2);
  EXPECT_EQ(gLayers[1].groupSize[1], 2);
  EXPECT_EQ(gLayers[1].groupOpacity[1], 44);
  EXPECT_EQ(gState->totalFlakes, 3);
}

TEST_F(FlakeGroups, SeventeenthGroupIsRefused) {
  for (int g = 0; g < kGroupsPerLayer; ++g) ASSERT_EQ(Run(Group(7, 1, 1, 10 + g)), FILTER_OK) << g;
  const int64_t blocks = PlatformLiveHeapBlocks();
  const uint64_t randomBefore = engine().RandomCalls();
  EXPECT_EQ(Run(Group(7, 2, 3, 99)), FILTER_ERROR);
  const SnowLayer& layer = gLayers[7];
  EXPECT_EQ(layer.groupCount, kGroupsPerLayer);
  EXPECT_EQ(layer.flakeCount, kGroupsPerLayer);
  EXPECT_EQ(gState->totalFlakes, kGroupsPerLayer);
  EXPECT_EQ(layer.groupOpacity[kGroupsPerLayer - 1], 10 + kGroupsPerLayer - 1);
  EXPECT_EQ(PlatformLiveHeapBlocks(), blocks);
  EXPECT_EQ(engine().RandomCalls(), randomBefore);
}

// Values that would break the flake walk, divide by zero or ask for an
// absurd amount of memory are refused before anything is allocated; the
// values read stay in the free slot.
TEST_F(FlakeGroups, RefusesValuesThatBreakTheWalkOrDivideByZero) {
  LoadOpaqueImage(3, 64, 3);   // as wide as the screen
  LoadOpaqueImage(4, 65, 3);   // wider
  LoadOpaqueImage(5, 4, 48);   // as high as the screen
  LoadOpaqueImage(6, 63, 47);  // one short of both
  struct Case {
    const char* name;
    ArgList args;
    int32_t result;
  };
  // Layer 0 unless the case says 1; the first argument after the layer is
  // the image, the second the count.
  const Case cases[] = {
      {"image -1", Group(0, -1, 1, 90), FILTER_ERROR},
      {"image 16", Group(0, 16, 1, 90), FILTER_ERROR},
      {"count 0", Group(0, 1, 0, 90), FILTER_ERROR},
      {"count -1", Group(0, 1, -1, 90), FILTER_ERROR},
      {"count past the limit", Group(0, 1, kMaxGroupFlakes + 1, 90), FILTER_ERROR},
      {"count INT32_MIN", Group(0, 1, INT32_MIN, 90), FILTER_ERROR},
      {"as wide as the screen", Group(0, 3, 1, 90), FILTER_ERROR},
      {"as wide as the screen, from the top", Group(0, 3, 1, 90, 1), FILTER_ERROR},
      {"wider than the screen", Group(0, 4, 1, 90, 1), FILTER_ERROR},
      {"as high as the screen, on screen", Group(0, 5, 1, 90), FILTER_ERROR},
      {"as high as the screen, from the top", Group(0, 5, 1, 90, 1), FILTER_OK},
      {"one short of both", Group(1, 6, 1, 90), FILTER_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SnowLayer& layer = gLayers[c.args.Items()[1].value];
    const int32_t groupsBefore = layer.groupCount;
    const int32_t totalBefore = gState->totalFlakes;
    const int64_t blocks = PlatformLiveHeapBlocks();
    const uint64_t randomBefore = engine().RandomCalls();
    ASSERT_EQ(Run(c.args), c.result);
    if (c.result == FILTER_ERROR) {
      EXPECT_EQ(layer.groupCount, groupsBefore);
      EXPECT_EQ(gState->totalFlakes, totalBefore);
      EXPECT_EQ(layer.groupFlakes[groupsBefore], nullptr);
      EXPECT_EQ(PlatformLiveHeapBlocks(), blocks);
      EXPECT_EQ(engine().RandomCalls(), randomBefore);
      EXPECT_EQ(layer.groupImage[groupsBefore], c.args.Items()[2].value);
      EXPECT_EQ(layer.groupSize[groupsBefore], c.args.Items()[3].value);
    } else {
      EXPECT_EQ(layer.groupCount, groupsBefore + 1);
      EXPECT_EQ(PlatformLiveHeapBlocks(), blocks + 1);
    }
  }
  // Layer 0 now holds a group whose image is as high as the screen, spawned
  // from the top. Every group of a layer starts anew with the next group's
  // start mode, so flakes on screen are refused for the whole layer.
  ASSERT_EQ(gLayers[0].groupCount, 1);
  EXPECT_EQ(Run(Group(0, 1, 1, 90)), FILTER_ERROR);
  EXPECT_EQ(Run(Group(0, 1, 1, 90, 1)), FILTER_OK);
  // An image reloaded into a slot in use, now as wide as the screen, bars
  // further groups on its layer.
  LoadOpaqueImage(6, 64, 47);
  EXPECT_EQ(Run(Group(1, 1, 1, 90, 1)), FILTER_ERROR);
  EXPECT_EQ(gLayers[1].groupCount, 1);
}

TEST_F(FlakeGroups, ArrayThatCannotBeAllocatedAddsNoGroup) {
  gPlatformTestHooks.heapShouldFail = [](size_t) { return true; };
  const uint64_t randomBefore = engine().RandomCalls();
  EXPECT_EQ(Run(Group(2, 1, 1000, 90)), FILTER_ERROR);
  gPlatformTestHooks.heapShouldFail = nullptr;
  EXPECT_EQ(gLayers[2].groupCount, 0);
  EXPECT_EQ(gLayers[2].flakeCount, 0);
  EXPECT_EQ(gLayers[2].groupFlakes[0], nullptr);
  EXPECT_EQ(gState->totalFlakes, 0);
  EXPECT_EQ(engine().RandomCalls(), randomBefore);
  EXPECT_EQ(Run(Group(2, 1, 2, 90)), FILTER_OK);
  EXPECT_EQ(gState->totalFlakes, 2);
}

// ---- Spawn values ----

constexpr int32_t kNoFromTop = INT32_MIN;

struct SpawnCase {
  const char* name;
  int32_t spread, fall;  // SetWind arguments
  int32_t fromTop;       // kNoFromTop: no fifth argument
  std::vector<uint32_t> random;
  Flake expected;  // x, y, dx, dy, prevX, prevY, opacity, delay
};

void PrintTo(const SpawnCase& c, std::ostream* os) { *os << c.name; }

class FlakeSpawn : public FlakeGroups, public ::testing::WithParamInterface<SpawnCase> {};

// One flake of the 4 x 3 image on a 64 x 48 screen: x = R mod 60,
// dx = R mod spread - spread/2, dy = R mod fall + fall/2, then y = R mod 45
// (on screen) or delay = R mod 64 (from the top, y = -3).
TEST_P(FlakeSpawn, ValuesFollowTheRandomNumbers) {
  const SpawnCase& c = GetParam();
  ASSERT_EQ(Run(ArgList().Num(CommandSetWind).Num(c.spread).Num(c.fall)), FILTER_OK);
  engine().ReplayRandom(c.random);
  engine().Log().Clear();
  const uint64_t before = engine().RandomCalls();
  ArgList args = Group(2, 1, 1, 200);
  if (c.fromTop != kNoFromTop) args.Num(c.fromTop);
  ASSERT_EQ(Run(args), FILTER_OK);
  ExpectReplayUsedUp(before, c.random.size());
  EXPECT_EQ(FlakeFields(gLayers[2].groupFlakes[0][0]), FlakeFields(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    FlakeGroups, FlakeSpawn,
    ::testing::Values(
        // 0xFFFFFFFF taken unsigned: mod 60 is 15, mod 3 is 0, mod 2 is 1,
        // mod 45 is 30 (taken signed they would be -1, -1, -1, -1).
        SpawnCase{"UnsignedRemainders",
                  3,
                  1,
                  kNoFromTop,
                  {kAllOnes, kAllOnes, kAllOnes, kAllOnes},
                  {15, 30, -1, 2, 15, 30, 200, 0}},
        SpawnCase{"SpreadFourReachesMinusTwo", 4, 1, kNoFromTop, {7, 0, 3, 9}, {7, 9, -2, 2, 7, 9, 200, 0}},
        SpawnCase{"SpreadFourReachesPlusOne", 4, 1, 0, {61, 3, 4, 44}, {1, 44, 1, 1, 1, 44, 200, 0}},
        SpawnCase{"SpreadZeroDrawsNoNumberForDx", 0, 1, kNoFromTop, {5, 1, 2}, {5, 2, 0, 2, 5, 2, 200, 0}},
        SpawnCase{"SpreadZeroFromTop", 0, 1, 1, {5, 1, 70}, {5, -3, 0, 2, 5, -3, 200, 6}},
        SpawnCase{"FromTopStartsAboveAfterADelay", 3, 1, 1, {5, 2, 0, kAllOnes}, {5, -3, 1, 1, 5, -3, 200, 63}},
        SpawnCase{"AnyNonzeroFromTop", 3, 1, -7, {5, 2, 0, 64}, {5, -3, 1, 1, 5, -3, 200, 0}},
        // -3 halves to -2 (an arithmetic shift), not -1.
        SpawnCase{"NegativeSpreadHalvesDownwards", -3, 1, kNoFromTop, {0, 5, 0, 0}, {0, 0, 7, 1, 0, 0, 200, 0}},
        SpawnCase{"FallThreeGivesTwoToFive", 3, 3, kNoFromTop, {0, 1, 3, 0}, {0, 0, 0, 5, 0, 0, 200, 0}},
        SpawnCase{"OddFallSpeedHalf", 3, 4, kNoFromTop, {0, 1, 4, 0}, {0, 0, 0, 6, 0, 0, 200, 0}},
        SpawnCase{"NegativeFallSpeedHalvesDownwards", 3, -4, kNoFromTop, {0, 1, 1, 0}, {0, 0, 0, -1, 0, 0, 200, 0}}),
    [](const ::testing::TestParamInfo<SpawnCase>& info) { return std::string(info.param.name); });

TEST_F(FlakeGroups, FlakesOfAGroupSpawnInArrayOrder) {
  engine().ReplayRandom({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  const uint64_t before = engine().RandomCalls();
  ASSERT_EQ(Run(Group(0, 1, 3, 100)), FILTER_OK);
  ExpectReplayUsedUp(before, 12);
  const Flake* f = gLayers[0].groupFlakes[0];
  EXPECT_EQ(FlakeFields(f[0]), FlakeFields(Flake{0, 3, 0, 1, 0, 3, 100, 0}));
  EXPECT_EQ(FlakeFields(f[1]), FlakeFields(Flake{4, 7, 1, 1, 4, 7, 100, 0}));
  EXPECT_EQ(FlakeFields(f[2]), FlakeFields(Flake{8, 11, -1, 1, 8, 11, 100, 0}));
}

// A second group starts the whole layer anew with its own fromTop: the
// first group's flakes first, in order, then the new group's; the flakes
// already there keep the place where they were last drawn.
TEST_F(FlakeGroups, SecondGroupRestartsTheFirst) {
  engine().ReplayRandom({0, 1, 2, 3, 4, 5, 6, 7});
  ASSERT_EQ(Run(Group(2, 1, 2, 100)), FILTER_OK);
  ASSERT_EQ(Run(Group(5, 1, 1, 60)), FILTER_OK);  // another layer, untouched below
  const Flake otherLayer = gLayers[5].groupFlakes[0][0];
  engine().ReplayRandom({10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33});
  const uint64_t before = engine().RandomCalls();
  ASSERT_EQ(Run(Group(2, 2, 1, 50, 1)), FILTER_OK);
  ExpectReplayUsedUp(before, 12);
  const SnowLayer& layer = gLayers[2];
  EXPECT_EQ(layer.groupCount, 2);
  EXPECT_EQ(layer.flakeCount, 3);
  EXPECT_EQ(gState->totalFlakes, 4);
  EXPECT_EQ(FlakeFields(layer.groupFlakes[0][0]), FlakeFields(Flake{10, -3, 1, 1, 0, 3, 100, 13}));
  EXPECT_EQ(FlakeFields(layer.groupFlakes[0][1]), FlakeFields(Flake{20, -3, -1, 1, 4, 7, 100, 23}));
  EXPECT_EQ(FlakeFields(layer.groupFlakes[1][0]), FlakeFields(Flake{30, -5, 0, 1, 30, -5, 50, 33}));
  EXPECT_EQ(FlakeFields(gLayers[5].groupFlakes[0][0]), FlakeFields(otherLayer));
}

// While the snow runs, the flakes spawned anew keep the place where they
// were last drawn, so the next frame erases their old images.
TEST_F(FlakeGroups, SpawnKeepsLastDrawnPlace) {
  constexpr uint8_t kBackground = 40;
  const int32_t screen = engine().CreateSurface(64, 48);
  engine().FillSurface(screen, 0, 0, 64, 48, vengine::Rgb{kBackground, kBackground, kBackground});
  engine().SwitchScreen(screen, 0, 0);
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(64).Num(48)), FILTER_OK);
  ASSERT_EQ(Run(Group(0, 1, 1, 256)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  Flake& flake = gLayers[0].groupFlakes[0][0];
  flake = Flake{20, 10, 0, 1, 20, 10, 256, 0};
  engine().FireTimers();
  const auto overlayByte = [](int32_t x, int32_t y) { return gState->overlayBits[y * gState->overlayPitch + x]; };
  ASSERT_EQ(overlayByte(3 * 20, 10), 255);  // drawn there in the first frame

  ASSERT_EQ(Run(Group(0, 2, 1, 256, 1)), FILTER_OK);
  EXPECT_EQ(flake.prevX, 20);
  EXPECT_EQ(flake.prevY, 10);
  const Flake& added = gLayers[0].groupFlakes[1][0];
  EXPECT_EQ(added.prevX, added.x);
  EXPECT_EQ(added.prevY, -5);

  AdvanceTimeMs(42);
  engine().FireTimers();
  // Both flakes now start above the top edge: nothing white is left.
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t b = 0; b < 3 * 64; ++b) ASSERT_EQ(overlayByte(b, y), kBackground) << "byte " << b << ", row " << y;
}

// ---- Wind ----

class Wind : public FlakeGroups {};

TEST_F(Wind, ArgumentForms) {
  struct Case {
    const char* name;
    ArgList args;
    int32_t result, windSpread, fallSpeed;
  };
  const Case cases[] = {
      {"nothing gives the defaults", ArgList().Num(CommandSetWind), FILTER_OK, 3, 2},
      {"spread 3, fall 1 gives the same", ArgList().Num(CommandSetWind).Num(3).Num(1), FILTER_OK, 3, 2},
      {"spread 5, fall 3", ArgList().Num(CommandSetWind).Num(5).Num(3), FILTER_OK, 5, 4},
      {"spread 0, fall 0", ArgList().Num(CommandSetWind).Num(0).Num(0), FILTER_OK, 0, 1},
      {"variables", ArgList().Num(CommandSetWind).NumVar("s").NumRef("f"), FILTER_OK, 6, 8},
      {"later arguments ignored", ArgList().Num(CommandSetWind).Num(6).Num(2).Str("x").Num(1), FILTER_OK, 6, 3},
      {"fall -2 gives -1", ArgList().Num(CommandSetWind).Num(1).Num(-2), FILTER_OK, 1, -1},
      {"one argument keeps it", ArgList().Num(CommandSetWind).Num(7), FILTER_ERROR, 7, 9},
      {"spread is text", ArgList().Num(CommandSetWind).Str("7").Num(1), FILTER_ERROR, 9, 9},
      {"spread of unknown kind", ArgList().Num(CommandSetWind).Other(5, 7), FILTER_ERROR, 9, 9},
      {"fall is text", ArgList().Num(CommandSetWind).Num(7).Str("1"), FILTER_ERROR, 7, 9},
  };
  engine().SetNumberVar("s", 6);
  engine().SetNumberRef("f", 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(ArgList().Num(CommandSetWind).Num(9).Num(8)), FILTER_OK);
    EXPECT_EQ(Run(c.args), c.result);
    EXPECT_EQ(gState->windSpread, c.windSpread);
    EXPECT_EQ(gState->fallSpeed, c.fallSpeed);
  }
}

TEST_F(Wind, DefaultsAfterCreation) {
  EXPECT_EQ(gState->windSpread, 3);
  EXPECT_EQ(gState->fallSpeed, 2);
}

// A fall of -1 would make the fall speed 0, a divisor of every spawn.
TEST_F(Wind, FallOfMinusOneIsRefused) {
  ASSERT_EQ(Run(ArgList().Num(CommandSetWind).Num(4).Num(5)), FILTER_OK);
  EXPECT_EQ(Run(ArgList().Num(CommandSetWind).Num(2).Num(-1)), FILTER_ERROR);
  EXPECT_EQ(gState->windSpread, 2);
  EXPECT_EQ(gState->fallSpeed, 6);
  // The flakes spawned afterwards divide by the fall speed kept.
  engine().ReplayRandom({0, 1, 11, 0});
  ASSERT_EQ(Run(Group(0, 1, 1, 100)), FILTER_OK);
  EXPECT_EQ(gLayers[0].groupFlakes[0][0].dy, 8);  // 11 mod 6, plus 3
}

// New values reach only flakes spawned afterwards.
TEST_F(Wind, FlakesInFlightKeepTheirSteps) {
  engine().ReplayRandom({0, 2, 1, 0});
  ASSERT_EQ(Run(Group(0, 1, 1, 100)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandSetWind).Num(0).Num(5)), FILTER_OK);
  const Flake& first = gLayers[0].groupFlakes[0][0];
  EXPECT_EQ(first.dx, 1);
  EXPECT_EQ(first.dy, 2);
  // A new group spawns the layer anew with the new wind: no number for dx,
  // dy = R mod 6 + 3.
  engine().ReplayRandom({0, 5, 0, 0, 4, 0});
  const uint64_t before = engine().RandomCalls();
  ASSERT_EQ(Run(Group(0, 1, 1, 100)), FILTER_OK);
  ExpectReplayUsedUp(before, 6);
  EXPECT_EQ(first.dx, 0);
  EXPECT_EQ(first.dy, 8);
  EXPECT_EQ(gLayers[0].groupFlakes[1][0].dy, 7);
}

}  // namespace
