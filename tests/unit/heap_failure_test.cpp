// A heap that cannot serve a block: the filter never uses a null block,
// reports the failure as FILTER_ERROR where a command was given, keeps
// what was loaded before, and leaks nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "anim/frame_tick.h"
#include "engine/alpha_codec.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "plugin/filter_state.h"

namespace {

using vengine::ArgList;

// Heap requests counted from the moment a failure is armed; the one with
// the armed number fails (or every one, for -1).
int gRequestsSinceArmed = 0;
int gFailingRequest = 0;
bool ArmedHeapFailure(size_t) {
  ++gRequestsSinceArmed;
  return gFailingRequest < 0 || gRequestsSinceArmed == gFailingRequest;
}
void FailHeapRequest(int number) {
  gRequestsSinceArmed = 0;
  gFailingRequest = number;
  gPlatformTestHooks.heapShouldFail = ArmedHeapFailure;
}
void HealHeap() { gFailingRequest = 0; }

std::vector<uint8_t> ImageRecord(int32_t width, int32_t height, uint8_t seed) {
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 53 + seed);
  return vengine::EncodeAlphaRecord(alpha.data(), width, height)->record;
}

using filter_views::CopySlots;
using filter_views::SlotCopy;

std::vector<uint8_t> LayerBytes() {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(gLayers);
  return std::vector<uint8_t>(b, b + sizeof gLayers);
}
std::vector<uint8_t> StateBytes() {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(gState);
  return std::vector<uint8_t>(b, b + sizeof *gState);
}

class HeapFailure : public FilterFixture {
 protected:
  void TearDown() override {
    HealHeap();
    FilterFixture::TearDown();
  }
};

// ---- The filter's own state ----

// CreateFilter still returns 0, asks the host for nothing, and every entry
// point afterwards refuses or stands aside without touching anything.
TEST_F(HeapFailure, CreateFilterWithoutStateIsInert) {
  DeleteFilterNow();
  const int64_t heapBefore = PlatformLiveHeapBlocks();
  engine().Log().Clear();
  FailHeapRequest(-1);
  EXPECT_EQ(CreateFilter(&engine()), 0);
  EXPECT_EQ(gState, nullptr);
  EXPECT_EQ(gRequestsSinceArmed, 1) << "the state is asked for once";
  EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
  EXPECT_EQ(engine().FilterSurfaceIds(), 0u);

  HealHeap();
  engine().Images().AddRecord("flake", ImageRecord(2, 2, 0));
  const int32_t screen = engine().CreateSurface(64, 48);
  ASSERT_TRUE(engine().SwitchScreen(screen, 0, 0));
  const ArgList commands[] = {
      ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(0),
      ArgList().Num(CommandSetLayerRegion).Num(0),
      ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(5).Num(100),
      ArgList().Num(CommandShowLayers).Num(0).Num(1),
      ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(8).Num(8),
      ArgList().Num(CommandBindMirrorSurface),
      ArgList().Num(CommandStartSnow),
      ArgList().Num(CommandTogglePause),
      ArgList().Num(CommandStopSnow),
      ArgList().Num(CommandSetWind).Num(1).Num(1),
  };
  for (const ArgList& command : commands) {
    SCOPED_TRACE(command.Items().front().value);
    EXPECT_EQ(Run(command), FILTER_ERROR);
  }
  EXPECT_EQ(FilterFunc(nullptr), FILTER_ERROR);
  EXPECT_EQ(Hook_DrawDC(screen, 0, 0, 8, 8, 0, 0), 1);
  EXPECT_EQ(OnTimer(0), TIMER_DONE);
  EXPECT_EQ(gState, nullptr);
  EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
  EXPECT_EQ(engine().LiveImageRecords(), 0u);
  EXPECT_EQ(DeleteFilter(), 0);
  EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
  EXPECT_EQ(PlatformLiveHeapBlocks(), heapBefore);
}

// ---- Image loading ----

// Request 1 is the alpha image, request 2 the bit buffer. Either failing
// gives FILTER_ERROR, gives the record back and leaves the slot empty with
// its former size; the other slots keep their images.
TEST_F(HeapFailure, ImageLoadFailsCleanly) {
  engine().Images().AddRecord("old", ImageRecord(3, 2, 1));
  engine().Images().AddRecord("new", ImageRecord(5, 4, 2));
  for (int slot = 0; slot < kFlakeImageSlots; ++slot) ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("old").Num(slot)), FILTER_OK);
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing == 1 ? "alpha image" : "bit buffer");
    ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("old").Num(5)), FILTER_OK);
    std::vector<SlotCopy> expected = CopySlots();
    const int64_t heapBefore = PlatformLiveHeapBlocks();
    engine().Log().Clear();

    FailHeapRequest(failing);
    EXPECT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("new").Num(5)), FILTER_ERROR);
    HealHeap();
    EXPECT_EQ(gRequestsSinceArmed, failing) << "a request followed the failed one";

    expected[5].alpha = nullptr;
    expected[5].bytes.clear();
    EXPECT_TRUE(CopySlots() == expected);
    EXPECT_EQ(gFlakeImages[5].width, 3);
    EXPECT_EQ(gFlakeImages[5].height, 2);
    EXPECT_EQ(engine().LiveImageRecords(), 0u);
    EXPECT_TRUE(engine().Log().Contains("FreeImageRecord new")) << engine().Log().Text();
    EXPECT_EQ(PlatformLiveHeapBlocks(), heapBefore - 1) << "the old image is freed and nothing new is kept";

    // The same load succeeds once the heap serves again.
    EXPECT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("new").Num(5)), FILTER_OK);
    EXPECT_EQ(gFlakeImages[5].width, 5);
    EXPECT_NE(gFlakeImages[5].alpha, nullptr);
  }
}

// ---- Regions ----

TEST_F(HeapFailure, RegionFailsCleanly) {
  engine().Images().AddRecord("mask", ImageRecord(8, 6, 3));

  // No coverage map can be made: nothing changes, in both forms.
  for (const ArgList& command : {ArgList().Num(CommandSetLayerRegion).Num(3), ArgList().Num(CommandSetLayerRegion).Num(3).Str("mask").Num(2).Num(2)}) {
    const std::vector<uint8_t> state = StateBytes(), layers = LayerBytes();
    const int64_t heapBefore = PlatformLiveHeapBlocks();
    FailHeapRequest(1);
    EXPECT_EQ(Run(command), FILTER_ERROR);
    HealHeap();
    EXPECT_EQ(StateBytes(), state);
    EXPECT_EQ(LayerBytes(), layers);
    EXPECT_EQ(PlatformLiveHeapBlocks(), heapBefore);
    EXPECT_EQ(engine().LiveImageRecords(), 0u);
  }

  // With a map: layer 3 holds an image region, layer 1 a default one.
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(1)), FILTER_OK);
  ASSERT_NE(gState->coverage, nullptr);
  const uint32_t* map = gState->coverage;
  const auto bitCount = [&](uint32_t bit) {
    int n = 0;
    for (int i = 0; i < 64 * 48; ++i) n += (map[i] & bit) != 0;
    return n;
  };

  const struct {
    const char* label;
    ArgList command;
    int failing;  // which heap request fails
  } cases[] = {
      {"default mask", ArgList().Num(CommandSetLayerRegion).Num(3), 1},
      {"image mask", ArgList().Num(CommandSetLayerRegion).Num(3).Str("mask").Num(2).Num(2), 1},
      {"bit buffer of the image mask", ArgList().Num(CommandSetLayerRegion).Num(3).Str("mask").Num(2).Num(2), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(3).Str("mask").Num(10).Num(10).Num(99)), FILTER_OK);
    ASSERT_GT(bitCount(1u << 3), 0);
    const SnowLayer layer1 = gLayers[1];
    const int layer1Bits = bitCount(1u << 1);
    const int64_t heapBefore = PlatformLiveHeapBlocks();

    FailHeapRequest(c.failing);
    EXPECT_EQ(Run(c.command), FILTER_ERROR);
    HealHeap();

    // Layer 3 stays reset: no mask, the whole screen, strength 256, and none
    // of its bits left in the map.
    const SnowLayer& l = gLayers[3];
    EXPECT_EQ(l.regionMask, nullptr);
    EXPECT_EQ(l.regionX, 0);
    EXPECT_EQ(l.regionY, 0);
    EXPECT_EQ(l.regionWidth, 64);
    EXPECT_EQ(l.regionHeight, 48);
    EXPECT_EQ(l.regionOpacity, 256);
    EXPECT_EQ(l.regionDefaulted, 0);
    EXPECT_EQ(bitCount(1u << 3), 0);
    EXPECT_EQ(gState->coverage, map);
    EXPECT_EQ(std::memcmp(&gLayers[1], &layer1, sizeof layer1), 0);
    EXPECT_EQ(bitCount(1u << 1), layer1Bits);
    EXPECT_EQ(PlatformLiveHeapBlocks(), heapBefore - 1) << "the old mask is freed and nothing new is kept";
    EXPECT_EQ(engine().LiveImageRecords(), 0u);
  }
}

// ---- Flake groups ----

// The flake array cannot be allocated: FILTER_ERROR, the group is not
// added and the counts stay as they were.
TEST_F(HeapFailure, FlakeGroupFailsCleanly) {
  engine().Images().AddRecord("flake", ImageRecord(3, 3, 4));
  ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(1)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(4).Num(1).Num(6).Num(100)), FILTER_OK);
  const int64_t heapBefore = PlatformLiveHeapBlocks();
  FailHeapRequest(1);
  EXPECT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(4).Num(1).Num(9).Num(100)), FILTER_ERROR);
  HealHeap();
  EXPECT_EQ(gLayers[4].groupCount, 1);
  EXPECT_EQ(gLayers[4].flakeCount, 6);
  EXPECT_EQ(gState->totalFlakes, 6);
  EXPECT_EQ(gLayers[4].groupFlakes[1], nullptr);
  EXPECT_EQ(PlatformLiveHeapBlocks(), heapBefore);
  // The next group takes the free place.
  EXPECT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(4).Num(1).Num(2).Num(100)), FILTER_OK);
  EXPECT_EQ(gLayers[4].groupCount, 2);
  EXPECT_EQ(gState->totalFlakes, 8);
}

}  // namespace
