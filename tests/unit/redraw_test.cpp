// Partial redraws between frames and showing and hiding layers: what
// RedrawRect refreshes, redraws and presents, when it runs the next frame
// at once instead, and the one union rectangle that ShowLayers redraws.
#include "render/redraw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/alpha_codec.h"
#include "plugin/filter_state.h"
#include "render/row_copiers.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"

namespace {

using vengine::ArgList;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint8_t kBackground = 40;
constexpr uint8_t kStale = 7;  // overlay bytes that no refresh has reached
constexpr int32_t kOriginX = 8;
constexpr int32_t kOriginY = 3;

using filter_views::CopyCall;
using filter_views::FlakeFields;

filter_views::CopyRecorder gRecorder;

struct Box {
  int32_t left, top, right, bottom;  // right and bottom exclusive
  bool Holds(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A 64 x 48 screen of grey 40, shown from (8, 3) of its surface. Slot 1
// holds an opaque 8 x 4 image, "mask" an opaque 8 x 4 region mask and
// "small" a 4 x 4 one.
class Redraw : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    gRecorder.Install();
    AddOpaqueRecord("flake", 8, 4);
    AddOpaqueRecord("mask", 8, 4);
    AddOpaqueRecord("small", 4, 4);
    ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(1)), FILTER_OK);
  }

  void TearDown() override {
    gRecorder.Uninstall();
    FilterFixture::TearDown();
  }

  void Clip(int32_t layer, int32_t left, int32_t top, int32_t width, int32_t height) {
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(layer).Num(left).Num(top).Num(width).Num(height)), FILTER_OK);
  }
  void FillLayer(int32_t layer, int32_t count) {
    Clip(layer, 0, 0, kWidth, kHeight);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(layer).Num(1).Num(count).Num(256)), FILTER_OK);
  }
  void Region(int32_t layer, const char* mask, int32_t x, int32_t y) {
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(layer).Str(mask).Num(x).Num(y)), FILTER_OK);
  }
  int32_t ShowLayers(const ArgList& pairs) {
    ArgList args = ArgList().Num(CommandShowLayers);
    for (const ArgList::Item& item : pairs.Items()) {
      if (item.kind == ArgNumber)
        args.Num(static_cast<int32_t>(item.value));
      else
        args.Other(item.kind, item.value);
    }
    return Run(args);
  }

  // Starts the snow, then fills the overlay with stale bytes, puts the next
  // frame far off and clears every record, so that a redraw shows exactly
  // what it refreshed and drew.
  void Start() {
    const int32_t screen = engine().CreateSurface(kWidth + kOriginX, kHeight + kOriginY);
    engine().FillSurface(screen, 0, 0, kWidth + kOriginX, kHeight + kOriginY,
                         vengine::Rgb{kBackground, kBackground, kBackground});
    engine().SwitchScreen(screen, kOriginX, kOriginY);
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
    MakeOverlayStale();
    gState->nextTickTime = 1000;
    gState->lastFrameCost = 0;
    ForgetCalls();
  }
  void ForgetCalls() {
    gRecorder.calls.clear();
    engine().Log().Clear();
    ClearPriorityChanges();
  }
  static void MakeOverlayStale() {
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t b = 0; b < 3 * kWidth; ++b) gState->overlayBits[y * gState->overlayPitch + b] = kStale;
  }

  // Every overlay pixel: white inside a drawn box, grey 40 inside the
  // refreshed one, stale elsewhere.
  static void ExpectOverlay(const std::vector<Box>& drawn, const Box& refreshed) {
    int mismatches = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        uint8_t expected = kStale;
        if (refreshed.Holds(x, y)) expected = kBackground;
        for (const Box& box : drawn)
          if (box.Holds(x, y)) expected = 255;
        const uint8_t* p = gState->overlayBits + y * gState->overlayPitch + 3 * x;
        for (int i = 0; i < 3; ++i) {
          if (p[i] != expected && ++mismatches <= 5)
            ADD_FAILURE() << "pixel " << x << "," << y << " byte " << i << " is " << int{p[i]} << ", expected "
                          << int{expected};
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }

  std::string Present(int32_t x, int32_t y, int32_t w, int32_t h) const {
    return "PresentRect " + std::to_string(gState->overlayId) + " " + std::to_string(x) + " " + std::to_string(y) +
           " " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(x) + " " + std::to_string(y) + " 0";
  }
  std::string WholePresent() const { return Present(0, 0, kWidth, kHeight); }

  void ExpectCopy(const CopyCall& copy, int32_t x, int32_t y, int32_t width, int32_t height) {
    EXPECT_EQ(copy.dst, gState->overlayBits);
    EXPECT_EQ(std::make_tuple(copy.x, copy.y, copy.width, copy.height), std::make_tuple(x, y, width, height));
    EXPECT_EQ(copy.src, gState->screenBits);
    EXPECT_EQ(std::make_tuple(copy.srcX, copy.srcY), std::make_tuple(kOriginX + x, kOriginY + y));
    EXPECT_EQ(copy.dstPitch, gState->overlayPitch);
    EXPECT_EQ(copy.srcPitch, vengine::SurfacePitch(kWidth + kOriginX));
  }
};

TEST_F(Redraw, DoesNothingBeforeTheSnowStarts) {
  FillLayer(0, 1);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
  ForgetCalls();
  RedrawRect(0, 0, kWidth, kHeight, 1);
  EXPECT_TRUE(gRecorder.calls.empty());
  EXPECT_EQ(engine().Log().Lines(), std::vector<std::string>{});
  EXPECT_EQ(PriorityChanges(), std::vector<uint32_t>{});
}

TEST_F(Redraw, DoesNothingWhilePaused) {
  FillLayer(0, 1);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
  Start();
  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
  MakeOverlayStale();
  const Flake before = gLayers[0].groupFlakes[0][0];
  ForgetCalls();
  for (const uint32_t now : {0u, 1000u, 5000u}) {  // neither a partial redraw nor an early frame
    SetTimeMs(now);
    RedrawRect(0, 0, kWidth, kHeight, 1);
    RedrawRect(13, 5, 10, 4, 0);
  }
  EXPECT_TRUE(gRecorder.calls.empty());
  EXPECT_EQ(engine().Log().Lines(), std::vector<std::string>{});
  EXPECT_EQ(PriorityChanges(), std::vector<uint32_t>{});
  EXPECT_EQ(FlakeFields(gLayers[0].groupFlakes[0][0]), FlakeFields(before));
  EXPECT_EQ(gState->nextTickTime, 1000u);
  ExpectOverlay({}, Box{0, 0, 0, 0});
}

struct RectCase {
  const char* name;
  int32_t refresh;
  bool copies;
  Box presented;  // also the refreshed box when the case copies
  Box drawn;
};
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class RedrawRectangle : public Redraw, public ::testing::WithParamInterface<RectCase> {};

// RedrawRect(13, 5, 10, 4): refreshed, the rectangle is widened to x 8 to
// 23; without a refresh it stays x 13 to 22. A flake last drawn at 10, 4
// (8 x 4) is drawn again cut to the rectangle.
TEST_P(RedrawRectangle, RefreshRedrawAndPresent) {
  const RectCase& c = GetParam();
  FillLayer(0, 1);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
  Start();
  gLayers[0].groupFlakes[0][0] = Flake{40, 40, 1, 1, 10, 4, 256, 0};
  SetPriorityClass(filter_fixture::kNormalPriorityClass);
  RedrawRect(13, 5, 10, 4, c.refresh);
  const Box& p = c.presented;
  if (c.copies) {
    ASSERT_EQ(gRecorder.calls.size(), 1u);
    ExpectCopy(gRecorder.calls[0], p.left, p.top, p.right - p.left, p.bottom - p.top);
  } else {
    EXPECT_TRUE(gRecorder.calls.empty());
  }
  EXPECT_EQ(engine().Log().Lines(),
            std::vector<std::string>{Present(p.left, p.top, p.right - p.left, p.bottom - p.top)});
  EXPECT_EQ(PriorityChanges(), (std::vector<uint32_t>{kHighPriorityClass, filter_fixture::kNormalPriorityClass}));
  ExpectOverlay({c.drawn}, c.copies ? p : Box{0, 0, 0, 0});
  EXPECT_EQ(FlakeFields(gLayers[0].groupFlakes[0][0]), FlakeFields(Flake{40, 40, 1, 1, 10, 4, 256, 0}));
}

INSTANTIATE_TEST_SUITE_P(Redraw, RedrawRectangle,
                         ::testing::Values(RectCase{"Refreshed", 1, true, {8, 5, 24, 9}, {10, 5, 18, 8}},
                                           RectCase{"NotRefreshed", 0, false, {13, 5, 23, 9}, {13, 5, 18, 8}}),
                         [](const ::testing::TestParamInfo<RectCase>& info) { return std::string(info.param.name); });

struct TimingCase {
  const char* name;
  uint32_t now;
  int32_t lastFrameCost;
  uint32_t nextTickTime;
  bool wholeFrame;
  uint32_t nextTickTimeAfter;
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class RedrawTiming : public Redraw, public ::testing::WithParamInterface<TimingCase> {};

// When now + lastFrameCost (unsigned, wrapping) has reached nextTickTime,
// the whole frame runs in place of the partial redraw, after the refresh,
// and the next one is due tickInterval after the expected end.
TEST_P(RedrawTiming, EarlyFrameWhenTheNextOneIsDue) {
  const TimingCase& c = GetParam();
  FillLayer(0, 1);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
  Start();
  Flake& flake = gLayers[0].groupFlakes[0][0];
  flake = Flake{10, 4, 0, 1, 10, 4, 256, 0};
  SetTimeMs(c.now);
  gState->lastFrameCost = c.lastFrameCost;
  gState->nextTickTime = c.nextTickTime;
  RedrawRect(13, 5, 10, 4, 1);
  EXPECT_EQ(gState->nextTickTime, c.nextTickTimeAfter);
  ASSERT_FALSE(gRecorder.calls.empty());
  ExpectCopy(gRecorder.calls[0], 8, 5, 16, 4);
  EXPECT_EQ(PriorityChanges().size(), 2u);
  if (c.wholeFrame) {
    EXPECT_EQ(gRecorder.calls.size(), 2u);  // the refresh, then the frame's restore
    EXPECT_EQ(engine().Log().LinesOf("PresentRect"), std::vector<std::string>{WholePresent()});
    EXPECT_EQ(flake.y, 5);
  } else {
    EXPECT_EQ(gRecorder.calls.size(), 1u);
    EXPECT_EQ(engine().Log().LinesOf("PresentRect"), std::vector<std::string>{Present(8, 5, 16, 4)});
    EXPECT_EQ(flake.y, 4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Redraw, RedrawTiming,
    ::testing::Values(TimingCase{"ExactlyDue", 1000, 5, 1005, true, 1047},
                      TimingCase{"OneMillisecondShort", 1000, 5, 1006, false, 1006},
                      TimingCase{"ZeroCostAtTheTick", 1000, 0, 1000, true, 1042},
                      TimingCase{"Overdue", 2000, 3, 1000, true, 2045},
                      TimingCase{"SumWrapsBelowTheTick", 0xFFFFFFF0u, 0x20, 0xFFFFFFF8u, false, 0xFFFFFFF8u},
                      TimingCase{"SumWrapsOntoTheTick", 0xFFFFFFF0u, 0x20, 0x10u, true, 0x10u + 42u}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST_F(Redraw, WaitingFlakesAreNotRedrawn) {
  FillLayer(0, 2);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
  Start();
  gLayers[0].groupFlakes[0][0] = Flake{0, 0, 0, 1, 8, 8, 256, 1};
  gLayers[0].groupFlakes[0][1] = Flake{0, 0, 0, 1, 24, 8, 256, 0};
  RedrawRect(0, 0, kWidth, kHeight, 1);
  ExpectOverlay({Box{24, 8, 32, 12}}, Box{0, 0, kWidth, kHeight});
}

// Each layer's flakes are drawn cut to the intersection of its clip
// rectangle with the redrawn one; a layer whose clip misses it draws none.
TEST_F(Redraw, FlakesAreCutToClipAndRectangle) {
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(1).Num(1).Num(256)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(1).Num(1).Num(2).Num(256)), FILTER_OK);
  Clip(0, 0, 0, 20, kHeight);   // x 0 to 19: misses x 24 to 39
  Clip(1, 20, 0, 30, kHeight);  // x 20 to 49
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1).Num(1).Num(1)), FILTER_OK);
  Start();
  gLayers[0].groupFlakes[0][0] = Flake{0, 0, 0, 1, 18, 12, 256, 0};  // would reach x 24 and 25
  gLayers[1].groupFlakes[0][0] = Flake{0, 0, 0, 1, 20, 12, 256, 0};
  gLayers[1].groupFlakes[0][1] = Flake{0, 0, 0, 1, 36, 8, 256, 0};
  RedrawRect(24, 10, 16, 8, 0);
  ExpectOverlay({Box{24, 12, 28, 16}, Box{36, 10, 40, 12}}, Box{0, 0, 0, 0});
}

// ---- ShowLayers ----

class LayerVisibility : public Redraw {};

TEST_F(LayerVisibility, RefusedWithoutFlakes) {
  ASSERT_EQ(gState->totalFlakes, 0);
  EXPECT_EQ(ShowLayers(ArgList().Num(CommandLoadFlakeImage).Num(1)), FILTER_ERROR);
  EXPECT_EQ(ShowLayers(ArgList()), FILTER_ERROR);
  EXPECT_EQ(gState->shownLayers, 0u);
  EXPECT_EQ(gState->shownLayerCount, 0);
}

// Before the snow runs the bits change and nothing is redrawn.
TEST_F(LayerVisibility, WorksBeforeTheSnowRuns) {
  FillLayer(4, 1);
  ForgetCalls();
  ASSERT_EQ(ShowLayers(ArgList().Num(CommandSetLayerClip).Num(1).Num(9).Num(-3).Num(4).Num(7)), FILTER_OK);
  EXPECT_EQ(gState->shownLayers, (1u << 4) | (1u << 9));
  EXPECT_EQ(gState->shownLayerCount, 2);
  EXPECT_TRUE(gRecorder.calls.empty());
  EXPECT_EQ(engine().Log().LinesOf("PresentRect"), std::vector<std::string>{});
}

// The region rectangles of the layers whose bit changed are joined into
// one rectangle, refreshed (widened) and redrawn once; an unchanged layer
// adds nothing, and so does an empty region rectangle.
TEST_F(LayerVisibility, UnionOfTheChangedLayersIsRedrawnOnce) {
  FillLayer(0, 1);
  ASSERT_EQ(ShowLayers(ArgList().Num(CommandLoadFlakeImage).Num(1)), FILTER_OK);
  Region(1, "mask", 10, 8);    // 10, 8 to 18, 12
  Region(2, "small", 40, 20);  // 40, 20 to 44, 24
  Region(3, "small", 0, 40);   // already hidden below: adds nothing
  // Layer 5 has only a clip: its region rectangle is empty.
  Clip(5, 0, 0, kWidth, kHeight);
  Start();
  ASSERT_EQ(ShowLayers(ArgList().Num(CommandLoadFlakeImage).Num(1).Num(1).Num(1).Num(2).Num(1).Num(3).Num(0).Num(5).Num(1)), FILTER_OK);
  EXPECT_EQ(gState->shownLayers, 0x27u);
  EXPECT_EQ(gState->shownLayerCount, 4);
  ASSERT_EQ(gRecorder.calls.size(), 1u);
  ExpectCopy(gRecorder.calls[0], 8, 8, 40, 16);  // 10 to 44 widened: 8 to 48
  EXPECT_EQ(engine().Log().LinesOf("PresentRect"), std::vector<std::string>{Present(8, 8, 40, 16)});
}

TEST_F(LayerVisibility, NoChangeRedrawsAnEmptyRectangle) {
  FillLayer(0, 1);
  Region(1, "mask", 10, 8);
  ASSERT_EQ(ShowLayers(ArgList().Num(CommandLoadFlakeImage).Num(1).Num(1).Num(1)), FILTER_OK);
  Start();
  const ArgList calls[] = {ArgList(), ArgList().Num(CommandSetLayerRegion).Num(1), ArgList().Num(CommandSetLayerRegion).Num(5).Num(6).Num(0)};
  for (const ArgList& pairs : calls) {
    SCOPED_TRACE(pairs.Size());
    ForgetCalls();
    ASSERT_EQ(ShowLayers(pairs), FILTER_OK);
    EXPECT_EQ(gState->shownLayers, 0x3u);
    EXPECT_EQ(gState->shownLayerCount, 2);
    for (const CopyCall& copy : gRecorder.calls) EXPECT_TRUE(copy.width == 0 || copy.height == 0);
    EXPECT_EQ(engine().Log().LinesOf("PresentRect"), std::vector<std::string>{Present(0, 0, 0, 0)});
  }
  ExpectOverlay({}, Box{0, 0, 0, 0});
}

// Hiding a layer refreshes its region rectangle only: its flakes vanish
// there, the flakes of the layers still shown are drawn again, and nothing
// outside the rectangle changes.
TEST_F(LayerVisibility, HidingRefreshesOnlyTheRegion) {
  FillLayer(0, 1);
  FillLayer(2, 1);
  Region(2, "mask", 16, 8);  // 16, 8 to 24, 12, already widened
  Clip(2, 0, 0, kWidth, kHeight);
  ASSERT_EQ(ShowLayers(ArgList().Num(CommandLoadFlakeImage).Num(1).Num(2).Num(1)), FILTER_OK);
  Start();
  gLayers[0].groupFlakes[0][0] = Flake{0, 0, 0, 1, 12, 10, 256, 0};
  gLayers[2].groupFlakes[0][0] = Flake{0, 0, 0, 1, 18, 6, 256, 0};
  ASSERT_EQ(ShowLayers(ArgList().Num(CommandAddFlakeGroup).Num(0)), FILTER_OK);
  EXPECT_EQ(gState->shownLayers, 0x1u);
  ASSERT_EQ(gRecorder.calls.size(), 1u);
  ExpectCopy(gRecorder.calls[0], 16, 8, 8, 4);
  EXPECT_EQ(engine().Log().LinesOf("PresentRect"), std::vector<std::string>{Present(16, 8, 8, 4)});
  ExpectOverlay({Box{16, 10, 20, 12}}, Box{16, 8, 24, 12});
}

// A failing pair leaves the pairs before it applied, with no redraw.
TEST_F(LayerVisibility, FailureKeepsThePairsBeforeIt) {
  FillLayer(0, 1);
  Region(1, "mask", 10, 8);
  ASSERT_EQ(ShowLayers(ArgList().Num(CommandLoadFlakeImage).Num(1)), FILTER_OK);
  Start();
  struct Case {
    const char* name;
    ArgList pairs;
  };
  const Case cases[] = {
      {"odd count", ArgList().Num(CommandSetLayerRegion).Num(1).Num(3)},
      {"layer 16", ArgList().Num(CommandSetLayerRegion).Num(1).Num(16).Num(1)},
      {"layer -1", ArgList().Num(CommandSetLayerRegion).Num(1).Num(-1).Num(1)},
      {"layer of unknown kind", ArgList().Num(CommandSetLayerRegion).Num(1).Other(5, 3).Num(1)},
      {"shown of unknown kind", ArgList().Num(CommandSetLayerRegion).Num(1).Num(3).Other(ArgString, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gState->shownLayers = 0;
    gState->shownLayerCount = 0;
    ForgetCalls();
    EXPECT_EQ(ShowLayers(c.pairs), FILTER_ERROR);
    EXPECT_EQ(gState->shownLayers, 0x2u);
    EXPECT_EQ(gState->shownLayerCount, 1);
    EXPECT_TRUE(gRecorder.calls.empty());
    EXPECT_EQ(engine().Log().LinesOf("PresentRect"), std::vector<std::string>{});
  }
}

// The count follows the set bits through any sequence of pairs.
TEST_F(LayerVisibility, CountAlwaysEqualsTheShownLayers) {
  FillLayer(0, 1);
  const std::vector<std::vector<int32_t>> sequences = {
      {0, 1, 0, 1, 15, 1}, {15, 0, 15, 0, 3, 2}, {3, 0, 7, -1, 0, 0}, {0, 1, 1, 1, 2, 1, 1, 0}};
  for (const auto& sequence : sequences) {
    ArgList pairs;
    for (int32_t v : sequence) pairs.Num(v);
    ASSERT_EQ(ShowLayers(pairs), FILTER_OK);
    uint32_t bits = gState->shownLayers;
    int32_t count = 0;
    for (; bits != 0; bits &= bits - 1) ++count;
    EXPECT_EQ(gState->shownLayerCount, count);
  }
  EXPECT_EQ(gState->shownLayers, (1u << 0) | (1u << 2) | (1u << 7));
}

}  // namespace
