// The timed frame: when OnTimer runs one, the priority around it, the
// restore pass (every flake's last rectangle, cut to the screen and widened
// to 8-pixel blocks, all before any flake is drawn), the layer walk, one
// present of the whole overlay, and the frame's measured cost.
#include "anim/frame_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/alpha_codec.h"
#include "plugin/filter_state.h"
#include "render/restore_pass.h"
#include "render/row_copiers.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"

namespace {

using vengine::ArgList;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint8_t kBackground = 40;
constexpr uint32_t kBelowNormal = 16384;
constexpr uint32_t kAboveNormal = 32768;

using filter_views::CopyCall;
using filter_views::FlakeFields;

filter_views::CopyRecorder gRecorder;

// A clock that gives the readings in turn, then the last one again.
std::vector<uint32_t> gClockReadings;
size_t gClockReads = 0;
uint32_t ScriptedClock() {
  const size_t i = std::min(gClockReads, gClockReadings.size() - 1);
  ++gClockReads;
  return gClockReadings[i];
}

// A 64 x 48 screen of grey 40. Slot 1 holds an opaque 2 x 2 image.
// These tests look at each flake's own rectangle, so the restore pass
// copies every rectangle whole; the pass that skips blocks already done is
// tested against it in restore_pass_test.cpp.
class FrameTick : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    gRestoreMode = RestoreMode::EveryRectangle;
    LoadOpaqueImage(1, 2, 2);
  }

  void TearDown() override {
    gRestoreMode = RestoreMode::EachBlockOnce;
    gRecorder.Uninstall();
    gClockReadings.clear();
    gClockReads = 0;
    FilterFixture::TearDown();
  }

  // A layer clipped to the whole screen with one group of count flakes.
  void FillLayer(int32_t layer, int32_t slot, int32_t count, int32_t opacity) {
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(layer).Num(0).Num(0).Num(kWidth).Num(kHeight)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(layer).Num(slot).Num(count).Num(opacity)), FILTER_OK);
  }
  void Show(int32_t layer, int32_t on) { ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(layer).Num(on)), FILTER_OK); }

  // Starts the snow from a screen surface shown from (originX, originY),
  // then records every copy and clears the call log.
  void Start(int32_t originX = 0, int32_t originY = 0) {
    screen_ = engine().CreateSurface(kWidth + originX, kHeight + originY);
    engine().FillSurface(screen_, 0, 0, kWidth + originX, kHeight + originY,
                         vengine::Rgb{kBackground, kBackground, kBackground});
    engine().SwitchScreen(screen_, originX, originY);
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
    // Each copy keeps the priority class in force when it was made.
    gRecorder.Install([] { return filter_fixture::gFake.priorityClass; });
    engine().Log().Clear();
    ClearPriorityChanges();
  }

  static const uint8_t* OverlayPixel(int32_t x, int32_t y) {
    return gState->overlayBits + y * gState->overlayPitch + 3 * x;
  }
  static std::vector<uint8_t> OverlayBytes() {
    return std::vector<uint8_t>(gState->overlayBits, gState->overlayBits + gState->overlayPitch * kHeight);
  }
  std::string WholePresent() const { return "PresentRect " + std::to_string(gState->overlayId) + " 0 0 64 48 0 0 0"; }

  int32_t screen_ = -1;
};

// ---- When a frame runs ----

TEST_F(FrameTick, FramesComeOneIntervalAfterTheyWereFoundDue) {
  FillLayer(0, 1, 1, 256);
  Show(0, 1);
  Start();
  Flake& flake = gLayers[0].groupFlakes[0][0];
  flake = Flake{10, 10, 0, 1, 10, 10, 256, 0};
  struct Step {
    uint32_t time;
    bool frame;
    uint32_t nextTickTime;
  };
  // StartSnow leaves nextTickTime 0: the first call runs a frame. A late
  // frame does not bring the next one sooner.
  const Step steps[] = {{0, true, 42}, {41, false, 42}, {42, true, 84}, {83, false, 84}, {200, true, 242}};
  int32_t y = 10;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.time);
    SetTimeMs(step.time);
    engine().Log().Clear();
    ClearPriorityChanges();
    const std::vector<uint8_t> overlayBefore = OverlayBytes();
    EXPECT_EQ(engine().FireTimers(), std::vector<int32_t>{TIMER_DONE});
    EXPECT_EQ(gState->nextTickTime, step.nextTickTime);
    if (step.frame) {
      ++y;
      EXPECT_EQ(engine().Log().LinesOf("PresentRect"), std::vector<std::string>{WholePresent()});
      EXPECT_EQ(PriorityChanges().size(), 2u);
    } else {
      EXPECT_EQ(engine().Log().Lines(), std::vector<std::string>{});
      EXPECT_EQ(PriorityChanges(), std::vector<uint32_t>{});
      EXPECT_EQ(OverlayBytes(), overlayBefore);
    }
    EXPECT_EQ(flake.y, y);
  }
}

TEST_F(FrameTick, PausedTimerDoesNothing) {
  FillLayer(0, 1, 1, 256);
  Show(0, 1);
  Start();
  engine().FireTimers();
  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
  ASSERT_EQ(gState->paused, 1);
  const Flake before = gLayers[0].groupFlakes[0][0];
  const std::vector<uint8_t> overlayBefore = OverlayBytes();
  const uint32_t nextTickTime = gState->nextTickTime;
  const int32_t lastFrameCost = gState->lastFrameCost;
  engine().Log().Clear();
  ClearPriorityChanges();
  gRecorder.calls.clear();
  for (uint32_t time : {0u, 42u, 5000u}) {
    SetTimeMs(time);
    EXPECT_EQ(engine().FireTimers(), std::vector<int32_t>{TIMER_DONE});
  }
  EXPECT_EQ(engine().Log().Lines(), std::vector<std::string>{});
  EXPECT_EQ(PriorityChanges(), std::vector<uint32_t>{});
  EXPECT_TRUE(gRecorder.calls.empty());
  EXPECT_EQ(OverlayBytes(), overlayBefore);
  EXPECT_EQ(FlakeFields(gLayers[0].groupFlakes[0][0]), FlakeFields(before));
  EXPECT_EQ(gState->nextTickTime, nextTickTime);
  EXPECT_EQ(gState->lastFrameCost, lastFrameCost);
}

// The class in force is saved, HIGH_PRIORITY_CLASS holds for the whole
// frame, and the saved class comes back afterwards.
TEST_F(FrameTick, PriorityIsRaisedForTheFrameAndRestored) {
  FillLayer(0, 1, 3, 256);
  Show(0, 1);
  Start();
  for (uint32_t saved : {kBelowNormal, kAboveNormal}) {
    SCOPED_TRACE(saved);
    SetPriorityClass(saved);
    ClearPriorityChanges();
    gRecorder.calls.clear();
    AdvanceTimeMs(42);
    engine().FireTimers();
    EXPECT_EQ(PriorityChanges(), (std::vector<uint32_t>{kHighPriorityClass, saved}));
    EXPECT_EQ(gSavedPriority, saved);
    EXPECT_EQ(PriorityClass(), saved);
    ASSERT_EQ(gRecorder.calls.size(), 3u);
    for (const CopyCall& copy : gRecorder.calls) EXPECT_EQ(copy.priorityClass, kHighPriorityClass);
  }
}

// ---- The restore pass ----

struct RestoreCase {
  const char* name;
  int32_t prevX, prevY, width, height;
  bool copies;
  int32_t x0, top, width8, rows;
};
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class FrameRestore : public FrameTick, public ::testing::WithParamInterface<RestoreCase> {};

// One waiting flake (it is erased all the same) of an image of the case's
// size; the screen surface is shown from (8, 3), so the source rectangle
// lies that far into it.
TEST_P(FrameRestore, LastRectangleCutToTheScreenAndWidened) {
  const RestoreCase& c = GetParam();
  FillLayer(0, 1, 1, 256);
  Show(0, 1);
  Start(8, 3);
  LoadOpaqueImage(1, c.width, c.height);
  gLayers[0].groupFlakes[0][0] = Flake{30, 30, 0, 1, c.prevX, c.prevY, 256, 100};
  engine().FireTimers();
  EXPECT_EQ(gLayers[0].groupFlakes[0][0].delay, 99);
  if (!c.copies) {
    EXPECT_TRUE(gRecorder.calls.empty());
    return;
  }
  ASSERT_EQ(gRecorder.calls.size(), 1u);
  const CopyCall& copy = gRecorder.calls[0];
  EXPECT_EQ(copy.dst, gState->overlayBits);
  EXPECT_EQ(std::make_tuple(copy.x, copy.y, copy.width, copy.height), std::make_tuple(c.x0, c.top, c.width8, c.rows));
  EXPECT_EQ(copy.src, gState->screenBits);
  EXPECT_EQ(std::make_tuple(copy.srcX, copy.srcY), std::make_tuple(8 + c.x0, 3 + c.top));
  EXPECT_EQ(copy.dstPitch, gState->overlayPitch);
  EXPECT_EQ(copy.srcPitch, vengine::SurfacePitch(kWidth + 8));
}

INSTANTIATE_TEST_SUITE_P(FrameTick, FrameRestore,
                         ::testing::Values(RestoreCase{"Prev13Width10", 13, 5, 10, 2, true, 8, 5, 16, 2},
                                           RestoreCase{"Prev16Width16", 16, 5, 16, 2, true, 16, 5, 16, 2},
                                           RestoreCase{"PrevMinus4Width10", -4, 5, 10, 2, true, 0, 5, 8, 2},
                                           RestoreCase{"OneColumnLeftOnScreen", -9, 5, 10, 2, true, 0, 5, 8, 2},
                                           RestoreCase{"WhollyLeft", -10, 5, 10, 2, false, 0, 0, 0, 0},
                                           RestoreCase{"CutAtTheRightEdge", 60, 5, 10, 2, true, 56, 5, 8, 2},
                                           RestoreCase{"LastBlock", 57, 46, 7, 2, true, 56, 46, 8, 2},
                                           RestoreCase{"WhollyRight", 64, 5, 10, 2, false, 0, 0, 0, 0},
                                           RestoreCase{"CutAtTheTop", 13, -1, 10, 2, true, 8, 0, 16, 1},
                                           RestoreCase{"WhollyAbove", 13, -2, 10, 2, false, 0, 0, 0, 0},
                                           RestoreCase{"CutAtTheBottom", 13, 47, 10, 2, true, 8, 47, 16, 1},
                                           RestoreCase{"WhollyBelow", 13, 48, 10, 2, false, 0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<RestoreCase>& info) {
                           return std::string(info.param.name);
                         });

// Erasing never removes a flake drawn in the same frame: every rectangle of
// every shown layer is restored before the first flake is drawn or moved.
TEST_F(FrameTick, WholeRestorePassComesBeforeAnyDraw) {
  FillLayer(1, 1, 1, 256);
  FillLayer(3, 1, 1, 256);
  Show(1, 1);
  Show(3, 1);
  Start();
  Flake& low = gLayers[1].groupFlakes[0][0];
  Flake& high = gLayers[3].groupFlakes[0][0];
  low = Flake{20, 20, 0, 1, 0, 0, 256, 0};
  high = Flake{40, 40, 0, 1, 20, 20, 256, 5};  // waiting; last drawn over low's place
  std::vector<int32_t> lowYAtCopies;
  gRecorder.onCopy = [&] { lowYAtCopies.push_back(low.y); };
  engine().FireTimers();
  EXPECT_EQ(lowYAtCopies, (std::vector<int32_t>{20, 20}));
  EXPECT_EQ(low.y, 21);
  for (int32_t y = 20; y < 22; ++y)
    for (int32_t x = 20; x < 22; ++x) EXPECT_EQ(OverlayPixel(x, y)[0], 255) << x << "," << y;
}

// ---- The layer walk ----

// Shown layers are taken in ascending order, an empty one counting as
// visited, and the walk stops after shownLayerCount of them. The mask bit
// of layer 9 is set below without raising the count, which ShowLayers never
// does: the walk must not look past the count.
TEST_F(FrameTick, WalkStopsAfterShownLayerCount) {
  FillLayer(5, 1, 1, 256);
  FillLayer(9, 1, 1, 256);
  Show(2, 1);
  Show(5, 1);
  Start();
  ASSERT_EQ(gState->shownLayerCount, 2);
  gState->shownLayers |= 1u << 9;
  Flake& shown = gLayers[5].groupFlakes[0][0];
  Flake& beyond = gLayers[9].groupFlakes[0][0];
  shown = Flake{10, 10, 0, 1, 10, 10, 256, 0};
  beyond = Flake{30, 10, 0, 1, 30, 10, 256, 0};
  engine().FireTimers();
  gState->shownLayers &= ~(1u << 9);
  EXPECT_EQ(FlakeFields(shown), FlakeFields(Flake{10, 11, 0, 1, 10, 10, 256, 0}));
  EXPECT_EQ(FlakeFields(beyond), FlakeFields(Flake{30, 10, 0, 1, 30, 10, 256, 0}));
  ASSERT_EQ(gRecorder.calls.size(), 1u);
  EXPECT_EQ(gRecorder.calls[0].x, 8);
  EXPECT_EQ(OverlayPixel(30, 10)[0], kBackground);
}

// Layer 3's flakes are moved and drawn after layer 1's. Drawing towards
// white does not commute exactly: grey 40 drawn with a = 9 then a = 19
// gives 66, the other way round 65. Both flakes leave play in this frame,
// so the random numbers go to layer 1's flake first.
TEST_F(FrameTick, HigherLayerIsDrawnLastAndLiesOnTop) {
  FillLayer(1, 1, 1, 10);
  FillLayer(3, 1, 1, 20);
  Show(1, 1);
  Show(3, 1);
  Start();
  Flake& low = gLayers[1].groupFlakes[0][0];
  Flake& high = gLayers[3].groupFlakes[0][0];
  low = Flake{62, 20, 2, 1, 62, 20, 10, 0};
  high = Flake{62, 20, 2, 1, 62, 20, 20, 0};
  engine().ReplayRandom({10, 1, 1, 20, 1, 1});
  engine().FireTimers();
  EXPECT_EQ(engine().RandomReplayRemaining(), 0u);
  EXPECT_EQ(low.x, 10);
  EXPECT_EQ(high.x, 20);
  const uint8_t* p = OverlayPixel(62, 20);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{66, 66, 66}));
}

// ---- Present and cost ----

TEST_F(FrameTick, OnePresentOfTheWholeOverlayClosesTheFrame) {
  FillLayer(0, 1, 4, 256);
  FillLayer(2, 1, 3, 256);
  Show(0, 1);
  Show(2, 1);
  Start();
  // Seven flakes in the upper part of the screen, two of which leave play.
  for (int32_t i = 0; i < 4; ++i) gLayers[0].groupFlakes[0][i] = Flake{5 * i, 5, 0, 1, 5 * i, 5, 256, 0};
  for (int32_t i = 0; i < 3; ++i) gLayers[2].groupFlakes[0][i] = Flake{30 + 5 * i, 9, 0, 1, 30 + 5 * i, 9, 256, 0};
  for (Flake* f : {&gLayers[0].groupFlakes[0][1], &gLayers[2].groupFlakes[0][2]})
    *f = Flake{62, 5, 2, 1, 62, 5, 256, 0};
  engine().FireTimers();
  const std::vector<std::string>& lines = engine().Log().Lines();
  EXPECT_EQ(engine().Log().LinesOf("PresentRect"), std::vector<std::string>{WholePresent()});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), WholePresent());
  EXPECT_EQ(engine().Log().Count("Random"), 6u);  // the two respawns
  EXPECT_EQ(gRecorder.calls.size(), 7u);
}

// lastFrameCost is the clock's advance from the start of RunFrame to its
// end; the next frame is due one interval after the timer found this one due.
TEST_F(FrameTick, LastFrameCostComesFromTheClock) {
  FillLayer(0, 1, 2, 256);
  Show(0, 1);
  Start();
  gClockReadings = {1000, 1003, 1010};
  gPlatformTestHooks.timeMs = ScriptedClock;
  engine().FireTimers();
  EXPECT_EQ(gClockReads, 3u);
  EXPECT_EQ(gState->lastFrameCost, 7);
  EXPECT_EQ(gState->nextTickTime, 1042u);
  EXPECT_EQ(gRecorder.calls.size(), 2u);
}

// With every layer hidden a frame restores and draws nothing, but still
// presents the whole overlay and measures itself.
TEST_F(FrameTick, FrameWithEveryLayerHiddenStillPresents) {
  FillLayer(0, 1, 2, 256);
  Show(0, 1);
  Start();
  Show(0, 0);
  ASSERT_EQ(gState->shownLayerCount, 0);
  gClockReadings = {5000, 5002, 5011};
  gClockReads = 0;
  gPlatformTestHooks.timeMs = ScriptedClock;
  engine().Log().Clear();
  gRecorder.calls.clear();
  const std::vector<uint8_t> overlayBefore = OverlayBytes();
  const uint64_t randomBefore = engine().RandomCalls();
  EXPECT_EQ(engine().FireTimers(), std::vector<int32_t>{TIMER_DONE});
  EXPECT_EQ(engine().Log().Lines(), std::vector<std::string>{WholePresent()});
  EXPECT_TRUE(gRecorder.calls.empty());
  EXPECT_EQ(OverlayBytes(), overlayBefore);
  EXPECT_EQ(engine().RandomCalls(), randomBefore);
  EXPECT_EQ(gState->lastFrameCost, 9);
  EXPECT_EQ(gState->nextTickTime, 5042u);
}

}  // namespace
