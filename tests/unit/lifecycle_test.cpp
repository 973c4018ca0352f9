// Creating and deleting the filter: everything it takes from the heap and
// from the host goes back, whatever state it is deleted in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "filter_fixture.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "plugin/filter_state.h"

namespace {

using vengine::ArgList;

std::vector<uint8_t> ImageRecord(int32_t width, int32_t height) {
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 37);
  return vengine::EncodeAlphaRecord(alpha.data(), width, height)->record;
}

// The fixture's TearDown checks, after DeleteFilter, that the heap blocks
// are back at their count before CreateFilter and that no image record,
// surface id or timer is left; these tests check the same right after
// their own DeleteFilter, and what the host was asked.
class Lifecycle : public FilterFixture {
 protected:
  void SetUp() override {
    heapAtStart_ = PlatformLiveHeapBlocks();
    FilterFixture::SetUp();
  }

  // Images in three slots, a default region, an image region, flake groups.
  void FillEverything() {
    engine().Images().AddRecord("flake", ImageRecord(3, 3));
    engine().Images().AddRecord("mask", ImageRecord(10, 6));
    for (int slot : {0, 7, 15}) ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(slot)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(2)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(5).Str("mask").Num(4).Num(4)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(7).Num(10).Num(200)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(4).Num(100).Num(1)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(9).Num(15).Num(5).Num(50)), FILTER_OK);
    ASSERT_NE(gState->coverage, nullptr);
    ASSERT_NE(gLayers[5].regionMask, nullptr);
    ASSERT_EQ(gLayers[0].groupCount, 2);
  }

  void ExpectNothingHeld() {
    EXPECT_EQ(PlatformLiveHeapBlocks(), heapAtStart_);
    EXPECT_EQ(engine().LiveImageRecords(), 0u);
    EXPECT_EQ(engine().FilterSurfaceIds(), 0u);
    EXPECT_EQ(engine().TimerCount(), 0u);
  }

  int64_t heapAtStart_ = 0;
};

TEST_F(Lifecycle, CreateAndDeleteGiveZeroAndHoldNothingAfterwards) {
  EXPECT_EQ(PlatformLiveHeapBlocks(), heapAtStart_ + 1) << "only the filter's state is taken";
  EXPECT_EQ(engine().FilterSurfaceIds(), 1u);
  const int32_t overlayId = gState->overlayId;
  engine().Log().Clear();
  DeleteFilterNow();
  EXPECT_EQ(gState, nullptr);
  EXPECT_EQ(engine().Log().Lines(), std::vector<std::string>{"FreeSurfaceId " + std::to_string(overlayId)});
  ExpectNothingHeld();
}

TEST_F(Lifecycle, DeleteWhileIdleFreesEverything) {
  FillEverything();
  EXPECT_GT(PlatformLiveHeapBlocks(), heapAtStart_ + 1);
  DeleteFilterNow();
  ExpectNothingHeld();
}

// Deleting while the snow runs (or is paused) stops it first: the timer is
// removed, the overlay pixels and id are given back, the screen is shown.
TEST_F(Lifecycle, DeleteWhileRunningOrPausedFreesEverything) {
  DeleteFilterNow();
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    ASSERT_EQ(CreateFilter(&engine()), 0);
    const int32_t screen = engine().CreateSurface(64, 48);
    ASSERT_TRUE(engine().SwitchScreen(screen, 0, 0));
    FillEverything();
    ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1).Num(5).Num(1)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
    ASSERT_NE(gState->timerHandle, 0u);
    engine().FireTimers();
    if (paused) {
      ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
    }
    const int32_t overlayId = gState->overlayId;
    engine().Log().Clear();
    EXPECT_EQ(DeleteFilter(), 0);
    EXPECT_EQ(engine().Log().Count("RemoveTimer"), 1u) << engine().Log().Text();
    EXPECT_TRUE(engine().Log().Contains("FreeSurfaceBits " + std::to_string(overlayId))) << engine().Log().Text();
    EXPECT_TRUE(engine().Log().Contains("FreeSurfaceId " + std::to_string(overlayId))) << engine().Log().Text();
    EXPECT_EQ(engine().ShownSurface(), screen);
    ExpectNothingHeld();
    engine().FreeSurface(screen);
  }
}

// Creation zero-fills the layer and image tables without releasing what
// they held: after a deletion they may hold stale pointers.
TEST_F(Lifecycle, CreateZeroFillsTablesWithoutReleasing) {
  DeleteFilterNow();
  static uint8_t notABlock[64];
  for (FlakeImage& image : gFlakeImages) image = FlakeImage{notABlock + 32, 5, 5};
  for (SnowLayer& layer : gLayers) {
    layer.regionMask = notABlock + 32;
    layer.groupCount = 3;
    layer.groupFlakes[0] = reinterpret_cast<Flake*>(notABlock + 32);
    layer.clipRight = 9;
  }
  ASSERT_EQ(CreateFilter(&engine()), 0);
  EXPECT_EQ(PlatformLiveHeapBlocks(), heapAtStart_ + 1);
  const std::vector<uint8_t> zeroLayers(sizeof gLayers, 0), zeroImages(sizeof gFlakeImages, 0);
  EXPECT_EQ(std::memcmp(gLayers, zeroLayers.data(), sizeof gLayers), 0);
  EXPECT_EQ(std::memcmp(gFlakeImages, zeroImages.data(), sizeof gFlakeImages), 0);
  EXPECT_EQ(DeleteFilter(), 0);
  ExpectNothingHeld();
}

// A second filter after the first was deleted starts afresh and serves its
// own host.
TEST_F(Lifecycle, CreateAgainAfterDelete) {
  FillEverything();
  ASSERT_EQ(Run(ArgList().Num(CommandSetWind).Num(8).Num(8)), FILTER_OK);
  DeleteFilterNow();
  vengine::Engine other(32, 16, 7);
  ASSERT_EQ(CreateFilter(&other), 0);
  EXPECT_EQ(gHost, &other);
  EXPECT_EQ(gState->width, 32);
  EXPECT_EQ(gState->height, 16);
  EXPECT_EQ(gState->windSpread, 3);
  EXPECT_EQ(gState->fallSpeed, 2);
  EXPECT_EQ(gFlakeImages[7].alpha, nullptr);
  EXPECT_EQ(gLayers[0].groupCount, 0);
  EXPECT_EQ(other.FilterSurfaceIds(), 1u);
  EXPECT_EQ(engine().Log().Count("AllocSurfaceId"), 1u);
  EXPECT_EQ(DeleteFilter(), 0);
  EXPECT_EQ(other.FilterSurfaceIds(), 0u);
  ExpectNothingHeld();
}

}  // namespace
