// Freezing and resuming the snow: the exchange of the frame on display and
// the background on pause, the optional exchange back on resume, and the
// stillness of the timer and the drawing hook in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/alpha_codec.h"
#include "plugin/exports.h"
#include "plugin/filter_state.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"

namespace {

using vengine::ArgList;
using Lines = std::vector<std::string>;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr int32_t kFlakeSide = 4;
// Larger than the screen, so that its pitch is not the overlay's.
constexpr int32_t kSurfaceWidth = 72;
constexpr int32_t kSurfaceHeight = 52;

using filter_views::FlakePlace;
using filter_views::N;
using filter_views::PixelOf;

// Every byte below 128, so that the white of a flake never occurs in it.
void Paint(vengine::Surface& surface, uint8_t salt) { filter_views::PaintSurface(surface, 5, 211, salt); }

// A w x h picture of three bytes a pixel, rows without padding.
struct Picture {
  std::vector<uint8_t> bytes;
  uint8_t* At(int32_t x, int32_t y) { return bytes.data() + (static_cast<size_t>(y) * kWidth + x) * 3; }
};

Picture Cut(const vengine::Surface& surface, int32_t x, int32_t y) {
  return Picture{filter_views::SurfacePixels(surface, x, y, kWidth, kHeight)};
}

class Pause : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    AddOpaqueRecord("flake", kFlakeSide, kFlakeSide);
    engine().SetNumberVar("zero", 0);
    engine().SetNumberVar("one", 1);
    engine().SetNumberRef("seven", 7);
    engine().SetStringVar("text", "1");
  }

  int32_t overlay() const { return gState->overlayId; }
  vengine::Surface& Surface(int32_t id) { return *engine().FindSurface(id); }

  // Three opaque 4 x 4 flakes, white on the overlay, at fixed places
  // falling 1 or 2 pixels a frame, far above the fading quarter. Starts
  // and runs the first frame.
  // The screen surface is at least kSurfaceWidth x kSurfaceHeight and
  // covers the screen from the origin.
  int32_t StartSnowing(int32_t originX = 0, int32_t originY = 0, uint8_t salt = 0) {
    originX_ = originX;
    originY_ = originY;
    screen_ = engine().CreateSurface(std::max(kSurfaceWidth, originX + kWidth), std::max(kSurfaceHeight, originY + kHeight));
    Paint(*engine().FindSurface(screen_), salt);
    EXPECT_TRUE(engine().SwitchScreen(screen_, originX, originY));
    EXPECT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(0)), FILTER_OK);
    EXPECT_EQ(Run(ArgList().Num(CommandSetWind).Num(0).Num(1)), FILTER_OK);  // no drift: x, dy, y a flake
    EXPECT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(kWidth).Num(kHeight)), FILTER_OK);
    engine().ReplayRandom({10, 1, 5, 30, 0, 12, 45, 1, 2});
    EXPECT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(3).Num(256)), FILTER_OK);
    EXPECT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
    EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
    NextFrame();
    return screen_;
  }

  // Lets the frame fall due and fires the timer.
  void NextFrame() {
    if (gState->nextTickTime > TimeMs()) SetTimeMs(gState->nextTickTime);
    engine().Log().Clear();
    engine().FireTimers();
    ASSERT_EQ(engine().Log().Count("PresentRect"), 1u) << "no frame ran";
  }

  // The picture with every byte under the flakes' last drawn rectangles
  // set to the value.
  static Picture FillFlakeRectangles(Picture picture, uint8_t value) {
    for (int32_t i = 0; i < gLayers[0].flakeCount; ++i) {
      const Flake& f = gLayers[0].groupFlakes[0][i];
      for (int32_t y = f.prevY; y < f.prevY + kFlakeSide; ++y)
        for (int32_t x = f.prevX; x < f.prevX + kFlakeSide; ++x)
          if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) std::memset(picture.At(x, y), value, 3);
    }
    return picture;
  }

  // The background with the three flakes white at the places where they
  // were last drawn.
  static Picture WithFlakes(Picture background) { return FillFlakeRectangles(std::move(background), 255); }

  // Moves the three flakes onto the screen's last columns and rows and runs
  // a frame that draws them there.
  void DrawFlakesAlongTheRightAndBottomEdges() {
    const Flake* flakes = gLayers[0].groupFlakes[0];
    const std::vector<FlakePlace> places = filter_views::PlacesAlongRightAndBottomEdges(kWidth, kHeight, kFlakeSide);
    filter_views::PlaceFlakes(gLayers[0].groupFlakes[0], places);
    NextFrame();
    for (size_t i = 0; i < places.size(); ++i) {
      ASSERT_EQ(flakes[i].prevX, places[i].x) << "flake " << i << " was drawn elsewhere";
      ASSERT_EQ(flakes[i].prevY, places[i].y) << "flake " << i << " was drawn elsewhere";
    }
  }

  // The picture with the pixels under the flakes' last drawn rectangles
  // blanked out, to compare what lies beside the flakes (in the lowest
  // quarter they fade, so they are not plain white there).
  static Picture BesideFlakes(Picture picture) { return FillFlakeRectangles(std::move(picture), 0); }

  Picture OverlayPicture() { return Cut(Surface(overlay()), 0, 0); }
  // The screen's picture in the host's surface, from the origin.
  Picture ScreenPicture() { return Cut(Surface(screen_), originX_, originY_); }

  // The calls of the last command, leaving out the walk over its arguments.
  Lines EngineCalls() {
    Lines calls;
    for (const std::string& line : engine().Log().Lines())
      if (vengine::OperationOf(line) != "NextScriptArg") calls.push_back(line);
    return calls;
  }

  Lines ResumeCalls() {
    return {"GetScreenSurface",       "GetSurfaceOrigin " + N(screen_),
            "GetSurfaceSize " + N(screen_), "GetSurfaceBits " + N(screen_),
            "SetScreenSurface " + N(overlay()) + " 0 0", "PresentRect " + N(overlay()) + " 0 0 64 48 0 0 0"};
  }

  int32_t screen_ = -1;
  int32_t originX_ = 0;
  int32_t originY_ = 0;
};

struct Origin {
  int32_t x, y;
};
std::string Describe(const Origin& o) { return "origin " + N(o.x) + ", " + N(o.y); }
// The case, the origin's two sides alone, and none.
constexpr Origin kOrigins[] = {{8, 3}, {5, 0}, {0, 7}, {0, 0}};

TEST_F(Pause, TogglePauseWhileIdleChangesNothing) {
  for (int32_t paused : {0, 1}) {
    for (const ArgList& args : {ArgList().Num(CommandTogglePause), ArgList().Num(CommandTogglePause).Num(1)}) {
      SCOPED_TRACE("paused " + N(paused) + ", " + N(static_cast<int64_t>(args.Size()) - 1) + " arguments");
      gState->paused = paused;
      const FilterState before = *gState;
      engine().Log().Clear();
      EXPECT_EQ(Run(args), FILTER_OK);
      EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
      EXPECT_EQ(std::memcmp(gState, &before, sizeof before), 0) << "a field changed";
    }
  }
}

TEST_F(Pause, PauseExchangesTheFrameWithTheBackgroundAndHandsTheScreenBack) {
  // With an origin, the exchange starts there in the screen surface and
  // takes the whole screen: the frame's last columns and rows, flakes
  // included, go into the surface as well.
  for (const Origin o : kOrigins) {
    SCOPED_TRACE(Describe(o));
    const int32_t screen = StartSnowing(o.x, o.y, static_cast<uint8_t>(o.x + o.y));
    DrawFlakesAlongTheRightAndBottomEdges();
    const vengine::Surface frameOverlay = Surface(overlay());
    const vengine::Surface background = Surface(screen);
    const Picture frame = OverlayPicture(), clean = ScreenPicture();
    ASSERT_NE(filter_views::SurfacePixels(frameOverlay, kWidth - 2, 0, 2, kHeight),
              filter_views::SurfacePixels(background, o.x + kWidth - 2, o.y, 2, kHeight))
        << "no flake in the screen's last columns";
    const uint32_t nextTick = gState->nextTickTime;
    engine().Log().Clear();

    ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
    const std::string at = N(o.x) + " " + N(o.y);
    EXPECT_EQ(EngineCalls(),
              (Lines{"SetScreenSurface " + N(screen) + " " + at, "PresentRect " + N(screen) + " " + at + " 64 48 " + at + " 0"}));
    EXPECT_EQ(gState->paused, 1);
    EXPECT_EQ(engine().ShownSurface(), screen);
    EXPECT_EQ(engine().TimerCount(), 1u) << "the timer stays registered";
    EXPECT_EQ(gState->nextTickTime, nextTick);

    // Every pixel of the surface over the screen holds the frame, every
    // pixel of the overlay the background; nothing else changed.
    EXPECT_EQ(ScreenPicture().bytes, frame.bytes) << "the screen surface does not hold the whole frame";
    EXPECT_EQ(OverlayPicture().bytes, clean.bytes) << "the overlay does not hold the background";
    vengine::Surface expectedScreen = background, expectedOverlay = frameOverlay;
    for (int32_t row = 0; row < kHeight; ++row) {
      uint8_t* inScreen = PixelOf(expectedScreen, o.x, o.y + row);
      uint8_t* inOverlay = PixelOf(expectedOverlay, 0, row);
      std::swap_ranges(inScreen, inScreen + kWidth * 3, inOverlay);
    }
    EXPECT_TRUE(Surface(screen).bits == expectedScreen.bits) << "bytes beyond the screen changed";
    EXPECT_TRUE(Surface(overlay()).bits == expectedOverlay.bits) << "the overlay's row padding changed";

    ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
    EXPECT_EQ(ScreenPicture().bytes, frame.bytes) << "a stop while paused copies nothing";
    engine().ClearMessages();
  }
}

TEST_F(Pause, ResumeWithFlagOneGivesTheCleanBackgroundBackFromAnyOrigin) {
  // Flakes on the screen's last columns and rows while paused: the resume
  // must take them back out of the host's surface, or every later restore
  // copies them back onto the screen.
  for (const Origin o : kOrigins) {
    SCOPED_TRACE(Describe(o));
    const int32_t screen = StartSnowing(o.x, o.y, static_cast<uint8_t>(3 * o.x + o.y));
    DrawFlakesAlongTheRightAndBottomEdges();
    const std::vector<uint8_t> cleanSurface = Surface(screen).bits;
    const Picture clean = ScreenPicture();

    ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandTogglePause).Num(1)), FILTER_OK);
    EXPECT_TRUE(Surface(screen).bits == cleanSurface) << "the host's surface did not get its clean background back";
    NextFrame();
    EXPECT_EQ(BesideFlakes(OverlayPicture()).bytes, BesideFlakes(clean).bytes) << "flakes stayed frozen in the background";

    ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
    engine().ClearMessages();
  }
}

TEST_F(Pause, ResumeWithoutFlagKeepsThePausedFrameUnderTheFallingFlakes) {
  StartSnowing();
  const Picture background = ScreenPicture();
  const Picture frame = OverlayPicture();
  ASSERT_EQ(frame.bytes, WithFlakes(background).bytes);
  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
  engine().Log().Clear();

  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);  // before the next frame is due
  EXPECT_EQ(EngineCalls(), ResumeCalls());
  EXPECT_EQ(gState->paused, 0);
  EXPECT_EQ(engine().ShownSurface(), overlay());
  EXPECT_EQ(ScreenPicture().bytes, frame.bytes) << "the screen surface must keep the paused frame";
  EXPECT_EQ(OverlayPicture().bytes, frame.bytes) << "the overlay is rebuilt from it, flakes redrawn in place";

  // The next frame restores from a background that holds the old flakes.
  NextFrame();
  EXPECT_EQ(OverlayPicture().bytes, WithFlakes(frame).bytes);
  EXPECT_NE(OverlayPicture().bytes, frame.bytes) << "the flakes did not move";
}

TEST_F(Pause, ResumeWithFlagOneBringsTheCleanBackgroundBack) {
  const int32_t screen = StartSnowing();
  const vengine::Surface backgroundSurface = Surface(screen);
  const Picture background = ScreenPicture();
  const Picture frame = OverlayPicture();
  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
  engine().Log().Clear();

  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause).Num(1)), FILTER_OK);
  EXPECT_EQ(EngineCalls(), ResumeCalls());
  EXPECT_TRUE(Surface(screen).bits == backgroundSurface.bits) << "the screen surface is not clean again";
  EXPECT_EQ(OverlayPicture().bytes, frame.bytes) << "the overlay shows the background with the current flakes";
  NextFrame();
  EXPECT_EQ(OverlayPicture().bytes, WithFlakes(background).bytes) << "old flakes left in the background";
}

TEST_F(Pause, OnlyANonzeroNumberAfterTheCommandRestores) {
  StartSnowing();
  struct Case {
    const char* what;
    ArgList args;
    bool restores;
  };
  const Case cases[] = {
      {"no argument", ArgList().Num(CommandTogglePause), false},
      {"0", ArgList().Num(CommandTogglePause).Num(0), false},
      {"a number variable holding 0", ArgList().Num(CommandTogglePause).NumVar("zero"), false},
      {"the text \"1\"", ArgList().Num(CommandTogglePause).Str("1"), false},
      {"a text variable holding \"1\"", ArgList().Num(CommandTogglePause).StrVar("text"), false},
      {"a node of an unknown kind", ArgList().Num(CommandTogglePause).Other(5, 1), false},
      {"1", ArgList().Num(CommandTogglePause).Num(1), true},
      {"-1", ArgList().Num(CommandTogglePause).Num(-1), true},
      {"a number variable holding 1", ArgList().Num(CommandTogglePause).NumVar("one"), true},
      {"a number reference holding 7", ArgList().Num(CommandTogglePause).NumRef("seven"), true},
      {"1 followed by 0, which is ignored", ArgList().Num(CommandTogglePause).Num(1).Num(0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NextFrame();  // new flake places, so that the frame differs from the background
    const std::vector<uint8_t> background = Surface(screen_).bits;
    const Picture frame = OverlayPicture();
    ASSERT_NE(ScreenPicture().bytes, frame.bytes);
    ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
    EXPECT_EQ(Run(c.args), FILTER_OK);
    EXPECT_EQ(gState->paused, 0);
    if (c.restores) {
      EXPECT_TRUE(Surface(screen_).bits == background) << "the background was not put back";
    } else {
      EXPECT_EQ(ScreenPicture().bytes, frame.bytes) << "the paused frame was not kept";
    }
  }
}

TEST_F(Pause, WhilePausedTheTimerRunsNoFrameAndTheHookTakesNoPart) {
  const int32_t screen = StartSnowing();
  const int32_t mirror = engine().CreateSurface(kWidth, kHeight);
  ASSERT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(mirror).Num(0)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);

  const FilterState paused = *gState;
  const std::vector<Flake> flakes(gLayers[0].groupFlakes[0], gLayers[0].groupFlakes[0] + 3);
  const std::vector<uint8_t> overlayBits = Surface(overlay()).bits;
  const std::vector<uint8_t> screenBits = Surface(screen).bits;
  AdvanceTimeMs(1000);
  ClearPriorityChanges();
  engine().Log().Clear();

  for (int i = 0; i < 3; ++i) EXPECT_EQ(engine().FireTimers(), std::vector<int32_t>{TIMER_DONE});
  for (int32_t id : {screen, overlay(), mirror, 999, -1}) {
    SCOPED_TRACE("surface " + N(id));
    EXPECT_EQ(Hook_DrawDC(id, 0, 0, 16, 8, 0, 0), 1);
  }
  EXPECT_EQ(engine().DrawFilledRect(mirror, 0, 0, 8, 8, vengine::Rgb{200, 0, 0}), std::optional<int32_t>(1));
  EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
  EXPECT_TRUE(PriorityChanges().empty());
  EXPECT_EQ(std::memcmp(gState, &paused, sizeof paused), 0) << "a field changed";
  EXPECT_EQ(std::memcmp(gLayers[0].groupFlakes[0], flakes.data(), 3 * sizeof(Flake)), 0) << "a flake moved";
  EXPECT_TRUE(Surface(overlay()).bits == overlayBits);
  EXPECT_TRUE(Surface(screen).bits == screenBits);

  // The frame that fell due during the pause runs as soon as it ends.
  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
  EXPECT_EQ(engine().Log().Count("PresentRect"), 1u);
  EXPECT_NE(std::memcmp(gLayers[0].groupFlakes[0], flakes.data(), 3 * sizeof(Flake)), 0) << "no frame ran";
  EXPECT_EQ(gState->nextTickTime, TimeMs() + 42);
}

}  // namespace
