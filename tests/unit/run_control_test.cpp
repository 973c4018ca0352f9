// Taking over the engine's screen, starting and stopping the snow: what
// AdoptScreen adopts, what StartSnow asks of the engine and copies, what
// StopSnow and ShutdownSnow give back, release and keep, in every run state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "platform/platform.h"
#include "plugin/filter_state.h"
#include "plugin/run_control.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"

namespace {

using vengine::ArgList;
using Lines = std::vector<std::string>;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
// The engine's screen surface is larger than the screen and shown from an
// origin inside it, so a copy that mixes up origins, pitches or sizes shows.
constexpr int32_t kSurfaceWidth = 75;
constexpr int32_t kSurfaceHeight = 56;
constexpr int32_t kOriginX = 8;
constexpr int32_t kOriginY = 3;

using filter_views::N;

// Every byte of a surface, padding included, from its position.
void Paint(vengine::Surface& surface, uint8_t salt) { filter_views::PaintSurface(surface, 7, 97, salt); }

using filter_views::SurfacePixels;

// The screen surface after the overlay was copied back into it at the
// origin: the whole kWidth x kHeight frame lands on the kWidth columns and
// kHeight rows from there; every other byte stays.
vengine::Surface CopiedBack(vengine::Surface surface, const std::vector<uint8_t>& overlay,
                            int32_t originX = kOriginX, int32_t originY = kOriginY) {
  for (int32_t row = 0; row < kHeight; ++row)
    std::memcpy(filter_views::PixelOf(surface, originX, originY + row),
                overlay.data() + static_cast<size_t>(row) * kWidth * 3, kWidth * 3);
  return surface;
}

class RunControl : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    AddOpaqueRecord("flake", 4, 4);
    blocksAfterCreate_ = PlatformLiveHeapBlocks();
  }

  int32_t overlay() const { return gState->overlayId; }

  // The engine shows a painted surface larger than the screen from
  // (kOriginX, kOriginY).
  int32_t ShowScreen(int32_t originX = kOriginX, int32_t originY = kOriginY, uint8_t salt = 0) {
    const int32_t id = engine().CreateSurface(kSurfaceWidth, kSurfaceHeight);
    Paint(*engine().FindSurface(id), salt);
    EXPECT_TRUE(engine().SwitchScreen(id, originX, originY));
    return id;
  }

  // An opaque 4 x 4 image in slot 0 and three flakes of it in a shown layer
  // clipped to the screen: enough to start.
  void PrepareSnow(int32_t layer = 0) {
    ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(0)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(layer).Num(0).Num(0).Num(kWidth).Num(kHeight)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(layer).Num(0).Num(3).Num(256)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(layer).Num(1)), FILTER_OK);
  }

  // Starts, then runs one frame so that flakes are on the overlay.
  void StartWithAFrame() {
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
    engine().FireTimers();
    ASSERT_EQ(engine().Log().Count("PresentRect"), 1u) << engine().Log().Text();
  }

  const vengine::Surface& Surface(int32_t id) { return *engine().FindSurface(id); }
  std::vector<uint8_t> OverlayPixels() { return SurfacePixels(Surface(overlay()), 0, 0, kWidth, kHeight); }
  std::vector<uint8_t> VisiblePixels(int32_t id) { return SurfacePixels(Surface(id), kOriginX, kOriginY, kWidth, kHeight); }

  const Lines& Calls() { return engine().Log().Lines(); }
  void ClearCalls() { engine().Log().Clear(); }

  Lines AdoptCalls(int32_t id) {
    return {"GetScreenSurface", "GetSurfaceOrigin " + N(id), "GetSurfaceSize " + N(id), "GetSurfaceBits " + N(id),
            "SetScreenSurface " + N(overlay()) + " 0 0"};
  }
  std::string Present(int32_t id, int32_t x, int32_t y) {
    return "PresentRect " + N(id) + " " + N(x) + " " + N(y) + " " + N(kWidth) + " " + N(kHeight) + " " + N(x) + " " +
           N(y) + " 0";
  }

  // The filter holds nothing of a run: no timer, no overlay pixels, the
  // engine's own surface on screen.
  void ExpectIdleHoldingNothing(int32_t screen) {
    EXPECT_EQ(gState->timerHandle, 0u);
    EXPECT_EQ(gState->overlayBits, nullptr);
    EXPECT_EQ(engine().TimerCount(), 0u);
    EXPECT_TRUE(Surface(overlay()).bits.empty()) << "the overlay's pixels were not given back";
    EXPECT_EQ(engine().ShownSurface(), screen);
  }

  int64_t blocksAfterCreate_ = 0;
};

// ---- AdoptScreen ----

TEST_F(RunControl, AdoptScreenTakesTheShownSurfaceAndPutsTheOverlayUp) {
  const int32_t screen = ShowScreen();
  ClearCalls();
  AdoptScreen();
  EXPECT_EQ(Calls(), AdoptCalls(screen));
  EXPECT_EQ(gState->screenId, screen);
  EXPECT_EQ(gState->screenX, kOriginX);
  EXPECT_EQ(gState->screenY, kOriginY);
  // From the surface's own width (75: 225 bytes, padded to 228), not the
  // screen's.
  EXPECT_EQ(gState->screenPitch, 228);
  EXPECT_EQ(gState->screenBits, Surface(screen).bits.data());
  EXPECT_EQ(engine().ShownSurface(), overlay());
  EXPECT_EQ(Surface(overlay()).originX, 0);
  EXPECT_EQ(Surface(overlay()).originY, 0);
}

TEST_F(RunControl, AdoptScreenChangesNothingForNoSurfaceOrTheOverlayInPlace) {
  ShowScreen(0, 0);
  AdoptScreen();  // the overlay is up at (0, 0), the origin just adopted
  const FilterState adopted = *gState;
  {
    SCOPED_TRACE("the engine shows the overlay at the adopted origin");
    ClearCalls();
    AdoptScreen();
    EXPECT_EQ(Calls(), (Lines{"GetScreenSurface", "GetSurfaceOrigin " + N(overlay())}));
    EXPECT_EQ(std::memcmp(gState, &adopted, sizeof adopted), 0) << "a field changed";
    EXPECT_EQ(engine().ShownSurface(), overlay());
  }
  {
    SCOPED_TRACE("the engine shows no surface and reports -1");
    const int32_t gone = engine().CreateSurface(8, 8);
    engine().SwitchScreen(gone, 0, 0);
    engine().FreeSurface(gone);
    ASSERT_EQ(engine().ShownSurface(), -1);
    ClearCalls();
    AdoptScreen();
    EXPECT_EQ(Calls(), (Lines{"GetScreenSurface", "GetSurfaceOrigin -1"}));
    EXPECT_EQ(std::memcmp(gState, &adopted, sizeof adopted), 0) << "a field changed";
    EXPECT_EQ(engine().ShownSurface(), -1) << "the overlay was put up";
  }
}

TEST_F(RunControl, AdoptScreenNeverTakesTheOverlay) {
  // Once the overlay is up the engine reports it at (0, 0), which is not the
  // adopted origin (8, 3); the overlay must still not become its own
  // background, or every restore would copy it onto itself.
  ShowScreen(kOriginX, kOriginY);
  AdoptScreen();
  const FilterState adopted = *gState;
  ClearCalls();
  AdoptScreen();
  EXPECT_EQ(Calls(), (Lines{"GetScreenSurface", "GetSurfaceOrigin " + N(overlay())}));
  EXPECT_EQ(std::memcmp(gState, &adopted, sizeof adopted), 0) << "a field changed";
  // When the engine moves the overlay somewhere else, it is put back at
  // (0, 0), still without being adopted.
  engine().SetSurfaceOrigin(overlay(), 9, 9);
  ClearCalls();
  AdoptScreen();
  EXPECT_EQ(Calls(), (Lines{"GetScreenSurface", "GetSurfaceOrigin " + N(overlay()),
                            "SetScreenSurface " + N(overlay()) + " 0 0"}));
  EXPECT_EQ(std::memcmp(gState, &adopted, sizeof adopted), 0) << "a field changed";
  EXPECT_EQ(engine().ShownSurface(), overlay());
  EXPECT_EQ(Surface(overlay()).originX, 0);
  EXPECT_EQ(Surface(overlay()).originY, 0);
}

// The engine takes the pixels of the adopted screen surface away while the
// snow runs and shows that surface (or another one) without pixels. From
// then on the filter never touches the old pixels: the sanitizer build sees
// any read or write of the freed buffer. The snow goes on on the overlay;
// restores, refreshes, the pause exchange and the stop copy have nothing to
// copy, and a new start needs a surface with pixels.
TEST_F(RunControl, ScreenSurfaceLosingItsPixelsIsNeverTouchedAgain) {
  for (const bool sameSurface : {true, false}) {
    SCOPED_TRACE(sameSurface ? "the adopted surface without pixels" : "another surface without pixels");
    ClearCalls();
    const int32_t screen = ShowScreen();
    PrepareSnow();
    StartWithAFrame();
    const int32_t bare = sameSurface ? screen : engine().CreateSurface(kWidth, kHeight);
    ASSERT_TRUE(engine().SwitchScreen(bare, 0, 0));
    engine().FreeSurfaceBits(screen);
    if (!sameSurface) engine().FreeSurfaceBits(bare);
    ClearCalls();

    // The drawing hook adopts the surface without pixels, puts the overlay
    // back up and redraws the flakes without a refresh.
    EXPECT_EQ(engine().CallDrawHook(bare, 0, 0, 8, 8, 0, 0), std::optional<int32_t>(0));
    Lines expected = AdoptCalls(bare);
    EXPECT_EQ(Lines(Calls().begin(), Calls().begin() + 5), expected);
    EXPECT_EQ(gState->screenId, bare);
    EXPECT_EQ(gState->screenBits, nullptr);
    EXPECT_EQ(engine().ShownSurface(), overlay());

    // A frame draws and presents; a pause and a resume with the restore
    // flag exchange nothing and hand the screen over as usual.
    AdvanceTimeMs(50);
    engine().FireTimers();
    ClearCalls();
    ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
    EXPECT_EQ(Calls(), (Lines{"SetScreenSurface " + N(bare) + " 0 0", Present(bare, 0, 0)}));
    ASSERT_EQ(Run(ArgList().Num(CommandTogglePause).Num(1)), FILTER_OK);
    EXPECT_EQ(gState->screenBits, nullptr);
    EXPECT_EQ(engine().ShownSurface(), overlay());

    // The stop copies nothing and gives the engine its surface back.
    const uintptr_t timer = gState->timerHandle;
    ClearCalls();
    ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
    EXPECT_EQ(Calls(), (Lines{"RemoveTimer " + N(static_cast<int64_t>(timer)), "SetScreenSurface " + N(bare) + " 0 0",
                              Present(bare, 0, 0), "FreeSurfaceBits " + N(overlay())}));
    EXPECT_EQ(engine().ShownSurface(), bare);

    // A start while the engine still shows no pixels is refused; once the
    // surface has pixels again, the snow starts from them.
    PrepareSnow();
    EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_ERROR);
    ExpectIdleHoldingNothing(bare);
    engine().AllocSurfaceBits(bare, kWidth, kHeight);
    Paint(*engine().FindSurface(bare), 5);
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
    EXPECT_EQ(gState->screenBits, Surface(bare).bits.data());
    EXPECT_EQ(OverlayPixels(), SurfacePixels(Surface(bare), 0, 0, kWidth, kHeight));
    ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
    engine().ClearMessages();
  }
}

// The same through BindMirrorSurface, which reads the screen surface's
// pixels, origin and size afresh: a surface without pixels leaves no
// pointer behind, and the mirror copies then touch only the overlay's
// neighbours, never the freed pixels.
TEST_F(RunControl, MirrorBindingAfterTheScreenLostItsPixelsKeepsNoPointer) {
  const int32_t screen = ShowScreen();
  PrepareSnow();
  StartWithAFrame();
  const int32_t mirror = engine().CreateSurface(kWidth, kHeight);
  engine().FreeSurfaceBits(screen);
  ASSERT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(mirror).Num(0)), FILTER_OK);
  EXPECT_EQ(gState->screenBits, nullptr);
  EXPECT_EQ(gState->screenPitch, 0);
  EXPECT_EQ(gState->mirrorBound, 1);
  // The engine draws the mirror and the screen surface; frames run; pause,
  // resume and stop follow.
  engine().DrawFilledRect(mirror, 4, 4, 20, 10, vengine::Rgb{1, 2, 3});
  engine().CallDrawHook(screen, 0, 0, kWidth, kHeight, 0, 0);
  AdvanceTimeMs(50);
  engine().FireTimers();
  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause).Num(1)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  EXPECT_EQ(gState->overlayBits, nullptr);
  // The engine shows its surface, still without pixels: no new start.
  PrepareSnow();
  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_ERROR);
  ExpectIdleHoldingNothing(screen);
  engine().ClearMessages();
}

// ---- StartSnow ----

TEST_F(RunControl, StartSnowTakesOverTheScreenAndRegistersOneTimer) {
  const int32_t screen = ShowScreen();
  PrepareSnow();
  gState->paused = 1;  // left over from a stop while paused
  gState->nextTickTime = 777;
  const uint64_t randomBefore = engine().RandomCalls();
  ClearCalls();

  ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  Lines expected = {"AllocSurfaceBits " + N(overlay()) + " " + N(kWidth) + " " + N(kHeight)};
  for (const std::string& line : AdoptCalls(screen)) expected.push_back(line);
  expected.push_back("AddTimer -15 0");
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(engine().RandomCalls(), randomBefore) << "starting draws no random number";
  EXPECT_TRUE(engine().Presents().empty()) << "starting presents nothing";

  ASSERT_EQ(engine().TimerCount(), 1u);
  EXPECT_EQ(gState->timerHandle, engine().Timers()[0].handle);
  EXPECT_EQ(engine().Timers()[0].period, -15);
  EXPECT_EQ(gState->overlayBits, Surface(overlay()).bits.data());
  EXPECT_EQ(gState->paused, 0);
  EXPECT_EQ(gState->nextTickTime, 0u);
  EXPECT_EQ(gState->tickInterval, 42);
  EXPECT_EQ(engine().ShownSurface(), overlay());
  // The overlay is the visible part of the screen surface, no flake on it.
  EXPECT_EQ(OverlayPixels(), VisiblePixels(screen));
}

TEST_F(RunControl, StartSnowWhileRunningRegistersNoSecondTimer) {
  ShowScreen();
  PrepareSnow();
  ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  const FilterState running = *gState;
  const std::vector<uint8_t> overlayBefore = OverlayPixels();
  ClearCalls();

  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  EXPECT_TRUE(Calls().empty()) << engine().Log().Text();
  EXPECT_EQ(engine().TimerCount(), 1u);
  EXPECT_EQ(std::memcmp(gState, &running, sizeof running), 0);
  EXPECT_EQ(OverlayPixels(), overlayBefore);
}

TEST_F(RunControl, StartSnowRefusesWithoutFlakesShownLayerOrWithAnOverlayHeld) {
  const int32_t screen = ShowScreen();
  ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(0)), FILTER_OK);
  uint8_t heldElsewhere[16] = {};

  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<void()> undo;
  };
  const Case cases[] = {
      {"no flakes at all", [] {}, [] {}},
      {"flakes but no shown layer", [&] { ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(1).Num(0).Num(3).Num(256)), FILTER_OK); },
       [] {}},
      {"an overlay buffer still held",
       [&] {
         ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(1).Num(1)), FILTER_OK);
         gState->overlayBits = heldElsewhere;
       },
       [] { gState->overlayBits = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const FilterState before = *gState;
    const int64_t blocks = PlatformLiveHeapBlocks();
    ClearCalls();
    EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_ERROR);
    EXPECT_TRUE(Calls().empty()) << "nothing may be asked for or allocated:\n" << engine().Log().Text();
    EXPECT_EQ(PlatformLiveHeapBlocks(), blocks);
    EXPECT_EQ(std::memcmp(gState, &before, sizeof before), 0) << "a field changed";
    EXPECT_EQ(engine().TimerCount(), 0u);
    EXPECT_EQ(engine().ShownSurface(), screen);
    c.undo();
  }
  // With all three in place it starts.
  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
}

TEST_F(RunControl, FirstTimerCallAfterAStartRunsAFrameAtOnce) {
  ShowScreen();
  PrepareSnow();
  SetTimeMs(10000);
  ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  const std::string frame = "PresentRect " + N(overlay()) + " 0 0 " + N(kWidth) + " " + N(kHeight) + " 0 0 0";
  ClearCalls();
  EXPECT_EQ(engine().FireTimers(), std::vector<int32_t>{TIMER_DONE});
  EXPECT_EQ(engine().Log().LinesOf("PresentRect"), Lines{frame});
  EXPECT_EQ(gState->nextTickTime, 10042u);

  // Stopped and started again before that frame's successor was due: the
  // start sets the schedule back to 0, so the first call runs a frame again.
  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  PrepareSnow();
  AdvanceTimeMs(1);
  ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  EXPECT_EQ(gState->nextTickTime, 0u);
  ClearCalls();
  engine().FireTimers();
  EXPECT_EQ(engine().Log().LinesOf("PresentRect"), Lines{frame});
  EXPECT_EQ(gState->nextTickTime, 10043u);
  ClearCalls();
  engine().FireTimers();
  EXPECT_EQ(engine().Log().Count("PresentRect"), 0u) << "the next frame is not due yet";
}

// ---- StopSnow and ShutdownSnow ----

TEST_F(RunControl, StopSnowWhileIdleChangesNothing) {
  const int32_t screen = ShowScreen();
  PrepareSnow(2);
  ASSERT_EQ(Run(ArgList().Num(CommandSetWind).Num(5).Num(3)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(4)), FILTER_OK);  // a default region and the coverage map
  const FilterState before = *gState;
  SnowLayer layersBefore[kLayerCount];
  std::memcpy(static_cast<void*>(layersBefore), gLayers, sizeof gLayers);
  const int64_t blocks = PlatformLiveHeapBlocks();
  ClearCalls();

  EXPECT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  EXPECT_TRUE(Calls().empty()) << engine().Log().Text();
  EXPECT_EQ(std::memcmp(gState, &before, sizeof before), 0) << "a field changed";
  EXPECT_EQ(std::memcmp(static_cast<const void*>(gLayers), layersBefore, sizeof gLayers), 0) << "a layer changed";
  EXPECT_EQ(PlatformLiveHeapBlocks(), blocks);
  EXPECT_EQ(gState->windSpread, 5);
  EXPECT_EQ(gState->fallSpeed, 4);
  EXPECT_EQ(gLayers[2].groupCount, 1);
  EXPECT_EQ(gState->shownLayers, 4u);
  EXPECT_EQ(engine().ShownSurface(), screen);
}

TEST_F(RunControl, StopSnowLeavesTheLastFrameInTheScreenSurfaceAndHandsItBack) {
  const int32_t screen = ShowScreen();
  PrepareSnow();
  StartWithAFrame();
  const std::vector<uint8_t> lastFrame = OverlayPixels();
  ASSERT_NE(lastFrame, VisiblePixels(screen)) << "no flake on the overlay";
  const vengine::Surface expected = CopiedBack(Surface(screen), lastFrame);
  const uintptr_t timer = gState->timerHandle;
  ClearCalls();
  engine().ClearPresents();

  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  EXPECT_EQ(Calls(), (Lines{"RemoveTimer " + N(static_cast<int64_t>(timer)),
                            "SetScreenSurface " + N(screen) + " " + N(kOriginX) + " " + N(kOriginY),
                            Present(screen, kOriginX, kOriginY), "FreeSurfaceBits " + N(overlay())}));
  // The whole frame, flakes included, is in the surface over the screen;
  // every other byte of the surface is as it was.
  EXPECT_TRUE(Surface(screen).bits == expected.bits);
  EXPECT_EQ(engine().ShownSurface(), screen);
  EXPECT_EQ(SurfacePixels(engine().Display(), 0, 0, kWidth, kHeight), VisiblePixels(screen))
      << "the display shows the screen surface as presented";
  ExpectIdleHoldingNothing(screen);
  EXPECT_EQ(engine().FilterSurfaceIds(), 1u) << "the overlay id stays until DeleteFilter";
}

TEST_F(RunControl, StopCopiesTheWholeLastFrameFromAnyOrigin) {
  // Flakes on the screen's last columns and rows: cut by the origin counted
  // in the surface, the copy would leave them out of the host's surface.
  struct Origin {
    int32_t x, y;
  };
  for (const Origin o : {Origin{8, 3}, Origin{5, 0}, Origin{0, 7}, Origin{0, 0}}) {
    SCOPED_TRACE("origin " + N(o.x) + ", " + N(o.y));
    const int32_t screen = ShowScreen(o.x, o.y, static_cast<uint8_t>(o.x + 2 * o.y));
    ClearCalls();
    PrepareSnow();
    StartWithAFrame();
    filter_views::PlaceFlakes(gLayers[0].groupFlakes[0], filter_views::PlacesAlongRightAndBottomEdges(kWidth, kHeight, 4));
    AdvanceTimeMs(42);
    engine().FireTimers();
    const std::vector<uint8_t> lastFrame = OverlayPixels();
    const vengine::Surface expected = CopiedBack(Surface(screen), lastFrame, o.x, o.y);
    ASSERT_NE(SurfacePixels(Surface(overlay()), kWidth - 2, kHeight - 2, 2, 2),
              SurfacePixels(Surface(screen), o.x + kWidth - 2, o.y + kHeight - 2, 2, 2))
        << "no flake in the screen's last columns and rows";

    ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
    EXPECT_EQ(SurfacePixels(Surface(screen), o.x, o.y, kWidth, kHeight), lastFrame)
        << "a pixel of the surface over the screen lacks the last frame";
    EXPECT_TRUE(Surface(screen).bits == expected.bits) << "bytes beyond the screen changed";
  }
}

// A host that shows its surface from an origin left of or above it breaks
// its guarantee (the surface then cannot cover the screen from there); the
// whole-screen exchanges and the stop copy then leave the surface alone
// rather than reach before its first pixel, and the screen is still handed
// back.
TEST_F(RunControl, OriginLeftOfOrAboveTheSurfaceIsNeverCopiedTo) {
  struct Origin {
    int32_t x, y;
  };
  for (const Origin o : {Origin{-8, 0}, Origin{0, -3}, Origin{-1, -1}}) {
    SCOPED_TRACE("origin " + N(o.x) + ", " + N(o.y));
    const int32_t screen = ShowScreen(o.x, o.y);
    ClearCalls();
    PrepareSnow();
    StartWithAFrame();
    const std::vector<uint8_t> surface = Surface(screen).bits;
    ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
    EXPECT_EQ(engine().ShownSurface(), screen);
    EXPECT_TRUE(Surface(screen).bits == surface) << "the pause exchanged pixels";
    ASSERT_EQ(Run(ArgList().Num(CommandTogglePause).Num(1)), FILTER_OK);
    EXPECT_TRUE(Surface(screen).bits == surface) << "the resume exchanged pixels";
    ClearCalls();
    ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
    EXPECT_TRUE(Surface(screen).bits == surface) << "the stop copied pixels";
    EXPECT_TRUE(engine().Log().Contains("SetScreenSurface " + N(screen) + " " + N(o.x) + " " + N(o.y)));
    EXPECT_EQ(engine().ShownSurface(), screen);
  }
}

TEST_F(RunControl, StopSnowWhilePausedCallsNeitherSetScreenSurfaceNorPresentRect) {
  const int32_t screen = ShowScreen();
  PrepareSnow();
  StartWithAFrame();
  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
  const std::vector<uint8_t> surfaceWhilePaused = Surface(screen).bits;
  const uintptr_t timer = gState->timerHandle;
  ClearCalls();

  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  EXPECT_EQ(Calls(), (Lines{"RemoveTimer " + N(static_cast<int64_t>(timer)), "FreeSurfaceBits " + N(overlay())}));
  EXPECT_TRUE(Surface(screen).bits == surfaceWhilePaused) << "nothing may be copied";
  ExpectIdleHoldingNothing(screen);
  EXPECT_EQ(gState->paused, 1) << "the pause flag keeps its value";
}

TEST_F(RunControl, ShutdownReleasesLayersAndOverlayAndKeepsImagesRectanglesAndScreen) {
  const int32_t screen = ShowScreen();
  const int32_t mirror = engine().CreateSurface(40, 30, 2, 1);
  ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(0)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(3)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(1).Str("flake").Num(4).Num(5).Num(99)), FILTER_OK);  // mask region
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(2)), FILTER_OK);                                     // default region
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(1).Num(1).Num(2).Num(30).Num(20).Num(0).Num(0).Num(0).Num(9).Num(9)),
            FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(1).Num(0).Num(3).Num(256)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(1).Num(3).Num(2).Num(100)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(2).Num(0).Num(4).Num(200)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandSetWind).Num(5).Num(3)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(1).Num(1).Num(2).Num(1)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(mirror).Num(1)), FILTER_OK);
  engine().FireTimers();

  const FilterState running = *gState;
  FlakeImage images[kFlakeImageSlots];
  std::memcpy(static_cast<void*>(images), gFlakeImages, sizeof images);
  SnowLayer layers[kLayerCount];
  std::memcpy(static_cast<void*>(layers), gLayers, sizeof layers);
  ASSERT_NE(running.coverage, nullptr);
  ASSERT_NE(layers[1].regionMask, nullptr);
  ASSERT_EQ(running.mirrorBound, 1);

  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  const FilterState& s = *gState;
  // Released and cleared.
  EXPECT_EQ(s.timerHandle, 0u);
  EXPECT_EQ(s.overlayBits, nullptr);
  EXPECT_EQ(s.coverage, nullptr);
  EXPECT_EQ(s.shownLayers, 0u);
  EXPECT_EQ(s.shownLayerCount, 0);
  EXPECT_EQ(s.totalFlakes, 0);
  EXPECT_EQ(s.mirrorBound, 0);
  EXPECT_EQ(s.mirrorId, 0);
  EXPECT_EQ(s.windSpread, 3);
  EXPECT_EQ(s.fallSpeed, 2);
  for (int32_t k = 0; k < kLayerCount; ++k) {
    SCOPED_TRACE("layer " + N(k));
    const SnowLayer& layer = gLayers[k];
    EXPECT_EQ(layer.regionMask, nullptr);
    EXPECT_EQ(layer.groupCount, 0);
    EXPECT_EQ(layer.flakeCount, 0);
    EXPECT_EQ(layer.regionDefaulted, 0);
    for (int32_t g = 0; g < kGroupsPerLayer; ++g) {
      EXPECT_EQ(layer.groupFlakes[g], nullptr);
      EXPECT_EQ(layer.groupOpacity[g], 0);
      EXPECT_EQ(layer.groupSize[g], 0);
      EXPECT_EQ(layer.groupImage[g], 0);
    }
    // Kept: the region rectangle, its opacity and the clip rectangle.
    EXPECT_EQ(layer.regionX, layers[k].regionX);
    EXPECT_EQ(layer.regionY, layers[k].regionY);
    EXPECT_EQ(layer.regionWidth, layers[k].regionWidth);
    EXPECT_EQ(layer.regionHeight, layers[k].regionHeight);
    EXPECT_EQ(layer.regionOpacity, layers[k].regionOpacity);
    EXPECT_EQ(layer.clipLeft, layers[k].clipLeft);
    EXPECT_EQ(layer.clipTop, layers[k].clipTop);
    EXPECT_EQ(layer.clipRight, layers[k].clipRight);
    EXPECT_EQ(layer.clipBottom, layers[k].clipBottom);
  }
  EXPECT_EQ(gLayers[1].regionOpacity, 100);
  EXPECT_EQ(gLayers[1].clipRight, 31);
  // Kept: the images, the pause flag, the interval, the screen and the
  // mirror's other fields, the overlay id.
  EXPECT_EQ(std::memcmp(static_cast<const void*>(gFlakeImages), images, sizeof images), 0);
  EXPECT_NE(gFlakeImages[3].alpha, nullptr);
  EXPECT_EQ(s.paused, running.paused);
  EXPECT_EQ(s.tickInterval, 42);
  EXPECT_EQ(s.screenId, screen);
  EXPECT_EQ(s.screenBits, running.screenBits);
  EXPECT_EQ(s.screenX, kOriginX);
  EXPECT_EQ(s.screenY, kOriginY);
  EXPECT_EQ(s.screenPitch, running.screenPitch);
  EXPECT_EQ(s.mirrorMode, 1);
  EXPECT_EQ(s.mirrorX, 2);
  EXPECT_EQ(s.mirrorY, 1);
  EXPECT_EQ(s.mirrorPitch, 120);
  EXPECT_EQ(s.mirrorBits, running.mirrorBits);
  EXPECT_EQ(s.overlayId, running.overlayId);
  EXPECT_EQ(engine().FilterSurfaceIds(), 1u);
  // What is left on the heap: the filter's state and its two images.
  EXPECT_EQ(PlatformLiveHeapBlocks(), blocksAfterCreate_ + 2);
}

TEST_F(RunControl, AfterAStopStartNeedsNewGroupsAndShownLayers) {
  ShowScreen();
  PrepareSnow();
  ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  ClearCalls();
  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_ERROR);
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(2).Num(256)), FILTER_OK);
  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_ERROR) << "no layer is shown any more";
  EXPECT_EQ(engine().Log().Count("AllocSurfaceBits"), 0u);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  EXPECT_EQ(engine().TimerCount(), 1u);
}

TEST_F(RunControl, DeleteWhileRunningStopsTheSnowBeforeGivingTheIdBack) {
  const int32_t screen = ShowScreen();
  PrepareSnow();
  StartWithAFrame();
  const vengine::Surface expected = CopiedBack(Surface(screen), OverlayPixels());
  const uintptr_t timer = gState->timerHandle;
  const int32_t id = overlay();
  ClearCalls();
  DeleteFilterNow();
  EXPECT_EQ(Calls(), (Lines{"RemoveTimer " + N(static_cast<int64_t>(timer)),
                            "SetScreenSurface " + N(screen) + " " + N(kOriginX) + " " + N(kOriginY),
                            Present(screen, kOriginX, kOriginY), "FreeSurfaceBits " + N(id), "FreeSurfaceId " + N(id)}));
  EXPECT_TRUE(Surface(screen).bits == expected.bits) << "the last frame is not in the screen surface";
  EXPECT_EQ(engine().ShownSurface(), screen);
}

// ---- the decisions on what the engine may fail to give ----

TEST_F(RunControl, StartWithoutScreenSurfaceIsRefused) {
  struct Case {
    const char* what;
    bool surfaceWithoutPixels;
  };
  for (const Case c : {Case{"the engine shows no surface", false}, Case{"its surface has no pixels", true}}) {
    SCOPED_TRACE(c.what);
    int32_t shown = -1;
    if (c.surfaceWithoutPixels) {
      shown = engine().CreateSurface(kWidth, kHeight);
      engine().SwitchScreen(shown, 0, 0);
      engine().FreeSurfaceBits(shown);
    }
    ASSERT_EQ(engine().ShownSurface(), shown);
    if (gState->totalFlakes == 0) PrepareSnow();
    const int64_t blocks = PlatformLiveHeapBlocks();
    ClearCalls();
    EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_ERROR);
    Lines expected = {"AllocSurfaceBits " + N(overlay()) + " " + N(kWidth) + " " + N(kHeight)};
    if (c.surfaceWithoutPixels) {
      for (const std::string& line : AdoptCalls(shown)) expected.push_back(line);
      expected.push_back("SetScreenSurface " + N(shown) + " 0 0");  // the overlay goes down again
    } else {
      expected.push_back("GetScreenSurface");
      expected.push_back("GetSurfaceOrigin -1");
    }
    expected.push_back("FreeSurfaceBits " + N(overlay()));
    EXPECT_EQ(Calls(), expected);
    ExpectIdleHoldingNothing(shown);
    EXPECT_EQ(PlatformLiveHeapBlocks(), blocks);
    engine().ClearMessages();
  }
  // Once there is a screen surface, the same flakes start.
  const int32_t screen = ShowScreen();
  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  EXPECT_EQ(gState->screenId, screen);
  EXPECT_EQ(OverlayPixels(), VisiblePixels(screen));
}

// After a stop the engine may free the surface that the last run adopted;
// a start that finds no surface of the engine's on screen, or only the
// overlay, must not copy from the pixels of that earlier run.
TEST_F(RunControl, StartAfterAStopUsesOnlyPixelsReportedInThatStart) {
  const int32_t screen = ShowScreen();
  PrepareSnow();
  StartWithAFrame();
  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  ASSERT_TRUE(engine().FreeSurface(screen));
  ASSERT_EQ(engine().ShownSurface(), -1);
  for (const bool overlayShown : {false, true}) {
    SCOPED_TRACE(overlayShown ? "the engine shows the overlay" : "the engine shows nothing");
    if (overlayShown) engine().SwitchScreen(overlay(), 0, 0);
    PrepareSnow();
    EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_ERROR);
    EXPECT_EQ(gState->screenBits, nullptr);
    EXPECT_EQ(gState->overlayBits, nullptr);
    EXPECT_EQ(engine().TimerCount(), 0u);
  }
  engine().ClearMessages();
}

TEST_F(RunControl, StartWithoutOverlayPixelsIsRefused) {
  const int32_t screen = ShowScreen();
  PrepareSnow();
  const FilterState before = *gState;
  engine().FailAllocSurfaceBits(true);
  ClearCalls();
  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_ERROR);
  EXPECT_EQ(Calls(), Lines{"AllocSurfaceBits " + N(overlay()) + " " + N(kWidth) + " " + N(kHeight)})
      << "nothing may be adopted without overlay pixels";
  ExpectIdleHoldingNothing(screen);
  EXPECT_EQ(gState->screenId, before.screenId);
  EXPECT_EQ(gState->screenBits, before.screenBits);
  engine().FailAllocSurfaceBits(false);
  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
}

TEST_F(RunControl, StartWithoutTimerIsRefused) {
  const int32_t screen = ShowScreen();
  PrepareSnow();
  engine().FailAddTimer(true);
  ClearCalls();
  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_ERROR);
  Lines expected = {"AllocSurfaceBits " + N(overlay()) + " " + N(kWidth) + " " + N(kHeight)};
  for (const std::string& line : AdoptCalls(screen)) expected.push_back(line);
  expected.push_back("AddTimer -15 0");
  expected.push_back("SetScreenSurface " + N(screen) + " " + N(kOriginX) + " " + N(kOriginY));
  expected.push_back("FreeSurfaceBits " + N(overlay()));
  EXPECT_EQ(Calls(), expected);
  ExpectIdleHoldingNothing(screen);
  // Idle means idle: stopping and pausing have nothing to do.
  ClearCalls();
  EXPECT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
  EXPECT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  EXPECT_TRUE(Calls().empty()) << engine().Log().Text();
  engine().FailAddTimer(false);
  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  EXPECT_EQ(engine().TimerCount(), 1u);
}

}  // namespace
