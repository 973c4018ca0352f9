// The invariant checker that the fuzzers and the soak rely on: it passes
// the records that real commands leave, and it names each rule when the
// records are bent to break it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "layers/coverage_summary.h"
#include "plugin/filter_state.h"
#include "support/filter_fixture.h"
#include "support/filter_invariants.h"

namespace {

using vengine::ArgList;

std::vector<uint8_t> Record(int32_t width, int32_t height) {
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * static_cast<size_t>(height), 255);
  for (size_t i = 0; i < alpha.size(); i += 3) alpha[i] = 0;  // holes in every mask
  return vengine::EncodeAlphaRecord(alpha.data(), width, height)->record;
}

// Layer 0: two groups of flakes; layer 1: the default region; layer 2: a
// 10 x 6 mask reaching off the left and bottom edges; the snow runs.
class InvariantChecker : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    const int32_t screen = engine().CreateSurface(64, 48);
    engine().SwitchScreen(screen, 0, 0);
    engine().Images().AddRecord("flake", Record(4, 3));
    engine().Images().AddRecord("mask", Record(10, 6));
    ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(0)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(1)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(2).Str("mask").Num(-3).Num(45)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(5).Num(256)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(3).Num(256)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1).Num(2).Num(1)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  }

  static uint32_t& Word(int32_t x, int32_t y) { return gState->coverage[y * gState->width + x]; }
};

TEST_F(InvariantChecker, PassesWhatCommandsLeave) {
  EXPECT_EQ(CheckFilterInvariants(), "");
  // Bit 31 belongs to the mirror and is never a layer's; set behind the
  // filter's back, only the summary is left behind until it is refreshed.
  Word(5, 5) |= kCoverageExcluded;
  EXPECT_EQ(CheckFilterInvariants(), "the coverage summary differs from the map");
  RefreshCoverageSummary(5, 5, 6, 6);
  EXPECT_EQ(CheckFilterInvariants(), "");
  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  EXPECT_EQ(CheckFilterInvariants(), "") << "after StopSnow";
}

// Each case bends the records to break one rule and gives back a function
// that puts them right again (so TearDown frees what was allocated).
struct BrokenRule {
  const char* name;
  const char* reported;  // part of the message
  std::function<std::function<void()>()> bend;
};

template <typename T>
std::function<void()> Restore(T* field) {
  const T saved = *field;
  return [field, saved] { *field = saved; };
}

TEST_F(InvariantChecker, NamesEachBrokenRule) {
  const std::vector<BrokenRule> cases = {
      {"count off by one", "shownLayerCount 3",
       [] { auto undo = Restore(&gState->shownLayerCount); gState->shownLayerCount = 3; return undo; }},
      {"a layer above 15", "bits above bit 15",
       [] {
         auto undo = Restore(&gState->shownLayers);
         gState->shownLayers |= 1u << 16;
         return undo;
       }},
      {"layer flake count", "layer 0: flakeCount 9",
       [] { auto undo = Restore(&gLayers[0].flakeCount); gLayers[0].flakeCount = 9; return undo; }},
      {"total flake count", "totalFlakes 7",
       [] { auto undo = Restore(&gState->totalFlakes); gState->totalFlakes = 7; return undo; }},
      {"group size against its block", "layer 0 group 1: block of 96 bytes for 2 flakes",
       [] {
         gLayers[0].groupSize[1] = 2;
         gLayers[0].flakeCount = 7;
         gState->totalFlakes = 7;
         return std::function<void()>([] {
           gLayers[0].groupSize[1] = 3;
           gLayers[0].flakeCount = 8;
           gState->totalFlakes = 8;
         });
       }},
      {"group in use without flakes", "layer 0 group 0: in use without flakes",
       [] { auto undo = Restore(&gLayers[0].groupFlakes[0]); gLayers[0].groupFlakes[0] = nullptr; return undo; }},
      {"empty group in use", "layer 0 group 1: in use with groupSize 0",
       [] {
         gLayers[0].groupSize[1] = 0;
         return std::function<void()>([] { gLayers[0].groupSize[1] = 3; });
       }},
      {"timer without overlay", "timerHandle set without overlayBits",
       [] { auto undo = Restore(&gState->overlayBits); gState->overlayBits = nullptr; return undo; }},
      {"overlay without timer", "overlayBits held while no timer runs",
       [] { auto undo = Restore(&gState->timerHandle); gState->timerHandle = 0; return undo; }},
      {"mask size against its block", "layer 2: mask block of 60 bytes for a 11 x 6 region",
       [] { auto undo = Restore(&gLayers[2].regionWidth); gLayers[2].regionWidth = 11; return undo; }},
      {"flake image size against its block", "flake image 0: block of 12 bytes for 4 x 4",
       [] { auto undo = Restore(&gFlakeImages[0].height); gFlakeImages[0].height = 4; return undo; }},
      {"a mask without a map", "a layer holds a mask but there is no coverage map",
       [] { auto undo = Restore(&gState->coverage); gState->coverage = nullptr; return undo; }},
      {"a reserved bit", "bits 16 to 30 must stay 0",
       [] { auto undo = Restore(&Word(63, 0)); Word(63, 0) |= 1u << 20; return undo; }},
      {"a mask pixel without its bit", "layer 2: coverage bit clear at pixel (1, 45)",
       [] { auto undo = Restore(&Word(1, 45)); Word(1, 45) &= ~(1u << 2); return undo; }},
      {"a bit on a hole of the mask", "layer 2: coverage bit set at pixel (0, 45); region 10 x 6 at (-3, 45), mask byte 0",
       [] { auto undo = Restore(&Word(0, 45)); Word(0, 45) |= 1u << 2; return undo; }},
      {"a bit outside the region", "layer 2: coverage bit set at pixel (30, 20)",
       [] { auto undo = Restore(&Word(30, 20)); Word(30, 20) |= 1u << 2; return undo; }},
      {"a bit of a layer without a mask", "layer 5: coverage bit set at pixel (8, 9), but the layer holds no mask",
       [] { auto undo = Restore(&Word(8, 9)); Word(8, 9) |= 1u << 5; return undo; }},
      {"a summary cell that missed a mark", "the coverage summary differs from the map",
       [] {
         auto undo = Restore(&Word(40, 3));
         Word(40, 3) |= kCoverageExcluded;
         return std::function<void()>([undo] { undo(); RefreshCoverageSummary(40, 3, 41, 4); });
       }},
      {"a summary cell that kept a mark a word lost", "the coverage summary differs from the map",
       [] {
         // Cell (2, 0) all excluded and summed so; then one word loses its
         // mark behind the summary's back: the OR holds, the AND does not.
         std::vector<uint32_t> cell;
         for (int32_t y = 0; y < 16; ++y)
           for (int32_t x = 32; x < 48; ++x) {
             cell.push_back(Word(x, y));
             Word(x, y) |= kCoverageExcluded;
           }
         RefreshCoverageSummary(32, 0, 48, 16);
         Word(40, 3) &= ~kCoverageExcluded;
         return std::function<void()>([cell] {
           size_t i = 0;
           for (int32_t y = 0; y < 16; ++y)
             for (int32_t x = 32; x < 48; ++x) Word(x, y) = cell[i++];
           RefreshCoverageSummary(32, 0, 48, 16);
         });
       }},
      {"a default region that lost a bit", "layer 1: coverage bit clear at pixel (63, 47)",
       [] { auto undo = Restore(&Word(63, 47)); Word(63, 47) &= ~(1u << 1); return undo; }},
  };
  ASSERT_EQ(CheckFilterInvariants(), "");
  for (const BrokenRule& rule : cases) {
    SCOPED_TRACE(rule.name);
    const std::function<void()> undo = rule.bend();
    const std::string message = CheckFilterInvariants();
    undo();
    EXPECT_NE(message.find(rule.reported), std::string::npos) << message;
    ASSERT_EQ(CheckFilterInvariants(), "") << "the case did not put the records right";
  }
}

// A named region whose y is not a number keeps its mask, unstamped: legal
// right after that failure, and only for that very mask.
TEST_F(InvariantChecker, AllowsAMaskLeftUnstampedOnlyAfterTheFailedCommand) {
  UnstampedMasks unstamped;
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(4).Str("mask").Num(20).Str("not a number")), FILTER_ERROR);
  ASSERT_NE(gLayers[4].regionMask, nullptr);
  EXPECT_NE(CheckFilterInvariants().find("layer 4: coverage bit clear"), std::string::npos)
      << "without the record, an unstamped mask is a broken rule";
  EXPECT_NE(CheckFilterInvariants(&unstamped).find("layer 4"), std::string::npos)
      << "the record has not seen the failure yet";
  unstamped.NoteFailedCommand();
  EXPECT_EQ(CheckFilterInvariants(&unstamped), "");

  // Half stamped is never legal.
  Word(21, 0) |= 1u << 4;
  EXPECT_NE(CheckFilterInvariants(&unstamped).find("layer 4: coverage bit"), std::string::npos);
  Word(21, 0) &= ~(1u << 4);

  // The same mask moved elsewhere is no longer the one the failure left.
  gLayers[4].regionX = 30;
  EXPECT_NE(CheckFilterInvariants(&unstamped).find("layer 4"), std::string::npos);
  gLayers[4].regionX = 20;

  // A region that succeeds stamps its mask; the checker holds it to that.
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(4).Str("mask").Num(20).Num(0)), FILTER_OK);
  EXPECT_EQ(CheckFilterInvariants(&unstamped), "");
  EXPECT_EQ(CheckFilterInvariants(), "");
}

TEST(InvariantCheckerWithoutFilter, SaysThereIsNoState) {
  FilterState* const saved = gState;
  gState = nullptr;
  const std::string message = CheckFilterInvariants();
  gState = saved;
  EXPECT_EQ(message, "no filter state");
}

}  // namespace
