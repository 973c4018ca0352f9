// The screen: which surface is shown, what reaches the display, and the
// drawing hook that the engine calls after it draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/engine.h"

namespace {

using vengine::Engine;
using vengine::Rgb;

constexpr Rgb kRed{200, 0, 0};
constexpr Rgb kBlue{0, 0, 200};
constexpr Rgb kBlack{0, 0, 0};

TEST(Screen, NoneIsShownAtFirst) {
  Engine engine(64, 48, 1);
  EXPECT_EQ(engine.GetScreenSurface(), -1);
  EXPECT_EQ(engine.ScreenWidth, 64);
  EXPECT_EQ(engine.ScreenHeight, 48);
  EXPECT_NE(engine.Decoder, nullptr);
  EXPECT_NE(engine.Archive, nullptr);
  EXPECT_EQ(engine.Display().width, 64);
  EXPECT_EQ(engine.Display().pitch, 192);
}

TEST(Screen, SetScreenSurfaceShowsTheSurfaceFromThePoint) {
  Engine engine(64, 48, 1);
  const int32_t id = engine.CreateSurface(80, 60);
  EXPECT_EQ(engine.SetScreenSurface(id, 4, 2), 0);
  EXPECT_EQ(engine.GetScreenSurface(), id);
  SurfacePoint origin{};
  engine.GetSurfaceOrigin(&origin, id);
  EXPECT_EQ(origin.x, 4);
  EXPECT_EQ(origin.y, 2);
  // Showing changes the display only with a present.
  engine.FillSurface(id, 0, 0, 80, 60, kRed);
  engine.SetScreenSurface(id, 4, 2);
  EXPECT_EQ(engine.DisplayPixel(0, 0), kBlack);

  EXPECT_NE(engine.SetScreenSurface(id + 99, 0, 0), 0);
  EXPECT_EQ(engine.GetScreenSurface(), id);
  EXPECT_EQ(engine.Log().Count("SetScreenSurface"), 3u);
}

TEST(Screen, SwitchScreenShowsAndPresentsWithoutLogging) {
  Engine engine(64, 48, 1);
  const int32_t id = engine.CreateSurface(80, 60);
  engine.FillSurface(id, 10, 5, 1, 1, kBlue);
  EXPECT_TRUE(engine.SwitchScreen(id, 10, 5));
  EXPECT_EQ(engine.ShownSurface(), id);
  EXPECT_EQ(engine.DisplayPixel(0, 0), kBlue);
  EXPECT_EQ(engine.DisplayPixel(1, 0), kBlack);
  EXPECT_TRUE(engine.Log().Lines().empty());
  EXPECT_TRUE(engine.Presents().empty());
  EXPECT_FALSE(engine.SwitchScreen(id + 99, 0, 0));
}

TEST(Screen, FreeingTheShownSurfaceLeavesNoScreen) {
  Engine engine(64, 48, 1);
  int32_t id = -1;
  engine.AllocSurfaceId(&id);
  engine.AllocSurfaceBits(id, 64, 48);
  engine.SetScreenSurface(id, 0, 0);
  engine.FreeSurfaceId(id);
  EXPECT_EQ(engine.GetScreenSurface(), -1);
}

// PresentRect (id, x, y, w, h, ...) copies that rectangle of the surface to
// the display, offset by the surface's origin.
TEST(Present, CopiesTheRectangleToTheDisplayAndRecordsIt) {
  Engine engine(64, 48, 1);
  const int32_t screen = engine.CreateSurface(100, 100, 20, 10);
  engine.FillSurface(screen, 0, 0, 100, 100, kRed);
  engine.PresentRect(screen, 22, 13, 3, 2, 22, 13, 0);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 3 && y < 5;
      EXPECT_EQ(engine.DisplayPixel(x, y), inside ? kRed : kBlack) << x << "," << y;
    }
  }
  ASSERT_EQ(engine.Presents().size(), 1u);
  const vengine::PresentedRect& p = engine.Presents()[0];
  EXPECT_EQ(p.surfaceId, screen);
  EXPECT_EQ(p.x, 22);
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.y2, 13);
  EXPECT_EQ(engine.Log().Lines(),
            (std::vector<std::string>{"PresentRect " + std::to_string(screen) + " 22 13 3 2 22 13 0"}));
  engine.ClearPresents();
  EXPECT_TRUE(engine.Presents().empty());
}

TEST(Present, RectanglesPastTheEdgesAreClipped) {
  Engine engine(16, 8, 1);
  const int32_t overlay = engine.CreateSurface(16, 8);
  engine.FillSurface(overlay, 0, 0, 16, 8, kBlue);
  struct Case {
    int32_t x, y, w, h;
  };
  for (const Case& c : {Case{-8, -8, 100, 100}, Case{12, 4, 50, 50}, Case{INT32_MAX, 0, INT32_MAX, 1},
                        Case{INT32_MIN, INT32_MIN, -5, -5}}) {
    engine.PresentRect(overlay, c.x, c.y, c.w, c.h, c.x, c.y, 0);
  }
  EXPECT_EQ(engine.DisplayPixel(15, 7), kBlue);
  EXPECT_EQ(engine.DisplayPixel(0, 0), kBlue);
  EXPECT_EQ(engine.Presents().size(), 4u);
  // An unknown surface is recorded but shows nothing.
  Engine other(16, 8, 1);
  other.PresentRect(999, 0, 0, 16, 8, 0, 0, 0);
  EXPECT_EQ(other.DisplayPixel(0, 0), kBlack);
  EXPECT_EQ(other.Presents().size(), 1u);
}

// ---- Drawing and the hook ----

struct HookCall {
  int32_t id, x, y, w, h, srcX, srcY;
};
std::vector<HookCall> gHookCalls;
int32_t gHookResult = 0;

int32_t SNOW_CDECL RecordingHook(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                                 int32_t srcY) {
  gHookCalls.push_back(HookCall{id, x, y, w, h, srcX, srcY});
  return gHookResult;
}

class DrawHookTest : public ::testing::Test {
 protected:
  DrawHookTest() : engine(64, 48, 1) {
    gHookCalls.clear();
    gHookResult = 0;
  }
  Engine engine;
};

TEST_F(DrawHookTest, WithoutAHookDrawingStillDraws) {
  const int32_t id = engine.CreateSurface(10, 10);
  EXPECT_FALSE(engine.DrawFilledRect(id, 0, 0, 2, 2, kRed).has_value());
  EXPECT_EQ(engine.PixelAt(id, 1, 1), kRed);
  EXPECT_EQ(engine.DrawHookCalls(), 0u);
}

TEST_F(DrawHookTest, HookGetsTheScreenRectangleAndTheSurfacePosition) {
  engine.SetDrawHook(RecordingHook);
  const int32_t screen = engine.CreateSurface(100, 80, 20, 10);
  gHookResult = 1;
  const std::optional<int32_t> result = engine.DrawFilledRect(screen, 30, 15, 5, 4, kRed);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(gHookCalls.size(), 1u);
  const HookCall& call = gHookCalls[0];
  EXPECT_EQ(call.id, screen);
  EXPECT_EQ(call.x, 10);  // 30 - originX
  EXPECT_EQ(call.y, 5);   // 15 - originY
  EXPECT_EQ(call.w, 5);
  EXPECT_EQ(call.h, 4);
  EXPECT_EQ(call.srcX, 30);
  EXPECT_EQ(call.srcY, 15);
}

TEST_F(DrawHookTest, HookGetsTheClippedRectangleAndNothingForNothingDrawn) {
  engine.SetDrawHook(RecordingHook);
  const int32_t id = engine.CreateSurface(10, 10);
  engine.DrawImage(id, 8, -2, vengine::SolidImage(5, 5, kBlue));
  ASSERT_EQ(gHookCalls.size(), 1u);
  EXPECT_EQ(gHookCalls[0].srcX, 8);
  EXPECT_EQ(gHookCalls[0].srcY, 0);
  EXPECT_EQ(gHookCalls[0].w, 2);
  EXPECT_EQ(gHookCalls[0].h, 3);
  EXPECT_FALSE(engine.DrawFilledRect(id, 20, 20, 5, 5, kRed).has_value());
  EXPECT_EQ(gHookCalls.size(), 1u);
}

TEST_F(DrawHookTest, DrawingIntoTheShownSurfacePresentsItFirst) {
  engine.SetDrawHook(RecordingHook);
  const int32_t screen = engine.CreateSurface(64, 48);
  const int32_t hidden = engine.CreateSurface(64, 48);
  engine.SwitchScreen(screen, 0, 0);
  engine.DrawFilledRect(hidden, 0, 0, 4, 4, kBlue);
  EXPECT_EQ(engine.DisplayPixel(0, 0), kBlack);
  engine.DrawFilledRect(screen, 2, 2, 4, 4, kRed);
  EXPECT_EQ(engine.DisplayPixel(2, 2), kRed);
  EXPECT_EQ(engine.DisplayPixel(1, 1), kBlack);
  // The engine's own presents are not filter calls.
  EXPECT_TRUE(engine.Presents().empty());
  EXPECT_TRUE(engine.Log().Lines().empty());
  EXPECT_EQ(gHookCalls.size(), 2u);
}

TEST_F(DrawHookTest, NotifyAndCallPassArgumentsThrough) {
  engine.SetDrawHook(RecordingHook);
  const int32_t id = engine.CreateSurface(10, 10, 3, 4);
  engine.NotifyDrawn(id, -100, 50, 1000, 7);
  engine.CallDrawHook(77, 1, 2, 3, 4, 5, 6);
  ASSERT_EQ(gHookCalls.size(), 2u);
  EXPECT_EQ(gHookCalls[0].x, -103);
  EXPECT_EQ(gHookCalls[0].y, 46);
  EXPECT_EQ(gHookCalls[0].w, 1000);
  EXPECT_EQ(gHookCalls[1].id, 77);
  EXPECT_EQ(gHookCalls[1].srcY, 6);
  EXPECT_EQ(engine.DrawHookCalls(), 2u);
}


// With display updates off, presents are recorded but leave the display;
// once on again, the display counts as current when no present came while
// they were off, or else only after one present has written every pixel of
// it.
TEST(Present, DisplayUpdatesOffLeaveTheDisplayUntilAWholePresent) {
  Engine engine(16, 8, 1);
  const int32_t surface = engine.CreateSurface(20, 10, 2, 1);
  engine.FillSurface(surface, 0, 0, 20, 10, kRed);
  EXPECT_TRUE(engine.DisplayCurrent());
  engine.SetDisplayUpdates(false);
  engine.PresentRect(surface, 2, 1, 16, 8, 2, 1, 0);
  EXPECT_EQ(engine.DisplayPixel(0, 0), kBlack);
  EXPECT_EQ(engine.Presents().size(), 1u);
  engine.SetDisplayUpdates(true);
  EXPECT_FALSE(engine.DisplayCurrent());
  struct Case {
    int32_t x, y, width, height;
    bool whole;
  } cases[] = {
      {2, 1, 15, 8, false},   // one column short
      {2, 1, 16, 7, false},   // one row short
      {3, 1, 16, 8, false},   // starts a pixel right of the display
      {0, 0, 20, 10, true},   // the whole surface, beyond the display
      {2, 1, 16, 8, true},    // exactly the display
  };
  // A present dropped while off, then the case's present with updates on.
  const auto dropOnePresent = [&] {
    engine.SetDisplayUpdates(false);
    engine.PresentRect(surface, 2, 1, 1, 1, 2, 1, 0);
    engine.SetDisplayUpdates(true);
  };
  for (const Case& c : cases) {
    dropOnePresent();
    EXPECT_FALSE(engine.DisplayCurrent());
    engine.PresentRect(surface, c.x, c.y, c.width, c.height, c.x, c.y, 0);
    EXPECT_EQ(engine.DisplayCurrent(), c.whole) << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }
  EXPECT_EQ(engine.DisplayPixel(15, 7), kRed);
  // A surface too small to fill the display from its origin never makes
  // it current.
  const int32_t small = engine.CreateSurface(8, 8);
  dropOnePresent();
  engine.PresentRect(small, 0, 0, 16, 8, 0, 0, 0);
  EXPECT_FALSE(engine.DisplayCurrent());
  // Off and on again with no present in between leaves it as it was, and
  // so does a part presented with updates on.
  engine.PresentRect(surface, 2, 1, 16, 8, 2, 1, 0);
  ASSERT_TRUE(engine.DisplayCurrent());
  engine.SetDisplayUpdates(false);
  engine.SetDisplayUpdates(true);
  engine.PresentRect(surface, 2, 1, 4, 4, 2, 1, 0);
  EXPECT_TRUE(engine.DisplayCurrent());
}

}  // namespace
