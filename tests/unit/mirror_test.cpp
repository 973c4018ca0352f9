// The mirror surface and the drawing hook: what SyncMirrorRect copies and
// marks in each mode, how BindMirrorSurface binds and unbinds, when
// Hook_DrawDC takes part, and how rectangles past the surfaces and the
// coverage map are cut. The screen is 61 pixels wide, so that rectangles
// widened to 8-pixel blocks reach past the row ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/alpha_codec.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "layers/coverage_summary.h"
#include "plugin/filter_state.h"
#include "render/mirror.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"

namespace {

using vengine::ArgList;
using Lines = std::vector<std::string>;

constexpr int32_t kWidth = 61;
constexpr int32_t kHeight = 24;
constexpr uint32_t kExcluded = 0x80000000u;
constexpr uint32_t kLayerOneBit = 2u;  // the default region of layer 1
// The screen surface is shown from (3, 2); the mirror reports (1, 4).
constexpr int32_t kScreenX = 3;
constexpr int32_t kScreenY = 2;
constexpr int32_t kMirrorX = 1;
constexpr int32_t kMirrorY = 4;
constexpr uint32_t kIdlePriority = 64;

using filter_views::N;
using filter_views::PixelOf;
bool Inside(const vengine::Surface& s, int64_t x, int64_t y) {
  return !s.bits.empty() && x >= 0 && y >= 0 && x < s.width && y < s.height;
}

// A half-open range of overlay columns or rows.
struct Span {
  int32_t begin, end;
  bool Holds(int32_t v) const { return v >= begin && v < end; }
};
constexpr Span kNothing{0, 0};

// Everything SyncMirrorRect may touch, as copies, and what it should do to
// them: the decided behaviour, pixel by pixel.
struct Pictures {
  vengine::Surface screen, mirror, overlay;
  std::vector<uint32_t> coverage;  // empty: no map

  void Sync(int32_t mode, Span columns, Span rows, int32_t screenX = kScreenX, int32_t screenY = kScreenY,
            int32_t mirrorX = kMirrorX, int32_t mirrorY = kMirrorY) {
    const bool markOnly = (mode & 2) != 0, clears = (mode & 1) != 0;
    auto mark = [&](int32_t px, int32_t py) {
      if (coverage.empty()) return;
      uint32_t& word = coverage[static_cast<size_t>(py) * kWidth + px];
      word = clears ? (word & ~kExcluded) : (word | kExcluded);
    };
    for (int32_t py = 0; py < kHeight; ++py)
      for (int32_t px = 0; px < kWidth; ++px) {
        if (!columns.Holds(px) || !rows.Holds(py)) continue;
        if (markOnly) {
          mark(px, py);
          continue;
        }
        if (!Inside(screen, screenX + px, screenY + py) || !Inside(mirror, mirrorX + px, mirrorY + py)) continue;
        uint8_t* s = PixelOf(screen, screenX + px, screenY + py);
        const uint8_t* m = PixelOf(mirror, mirrorX + px, mirrorY + py);
        const bool differs = std::memcmp(s, m, 3) != 0;
        std::memcpy(s, m, 3);
        std::memcpy(PixelOf(overlay, px, py), m, 3);
        if (differs) mark(px, py);
      }
  }
};

class Mirror : public FilterFixture {
 protected:
  Mirror() : FilterFixture(kWidth, kHeight) {}

  void SetUp() override {
    FilterFixture::SetUp();
    AddOpaqueRecord("flake", 4, 4);
    ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(0)), FILTER_OK);
    screen_ = engine().CreateSurface(72, 30);
    mirror_ = engine().CreateSurface(70, 33, kMirrorX, kMirrorY);
    engine().SetNumberVar("mirror", mirror_);
    engine().SetNumberRef("mode", 3);
    PaintScreenAndMirror();
    ASSERT_TRUE(engine().SwitchScreen(screen_, kScreenX, kScreenY));
  }

  int32_t overlay() const { return gState->overlayId; }
  vengine::Surface& Surface(int32_t id) { return *engine().FindSurface(id); }

  // Screen channels below 128, mirror red channel from 128: the two differ,
  // except at every fifth pixel, where the mirror holds the screen's colour.
  void PaintScreenAndMirror() {
    vengine::Surface& screen = Surface(screen_);
    for (size_t i = 0; i < screen.bits.size(); ++i) screen.bits[i] = static_cast<uint8_t>((i * 7 + i / 101) & 0x7F);
    vengine::Surface& mirror = Surface(mirror_);
    for (int32_t y = 0; y < mirror.height; ++y)
      for (int32_t x = 0; x < mirror.width; ++x) {
        uint8_t* m = PixelOf(mirror, x, y);
        m[0] = static_cast<uint8_t>(x * 3 + y);
        m[1] = static_cast<uint8_t>(y * 5);
        m[2] = static_cast<uint8_t>(0x80 | x);
        const int32_t px = x - kMirrorX, py = y - kMirrorY;
        if ((px + 2 * py) % 5 == 0 && Inside(screen, kScreenX + px, kScreenY + py))
          std::memcpy(m, PixelOf(screen, kScreenX + px, kScreenY + py), 3);
      }
  }

  // Snow that runs but never draws: its layer's clip rectangle stays empty.
  // One frame has run, so the clock, standing still, keeps the next one 42
  // ms away and every redraw is a partial one.
  void StartSnow() {
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(2).Num(256)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
    engine().FireTimers();
    ASSERT_EQ(gState->nextTickTime, TimeMs() + 42);
  }

  // Running snow with a bound mirror (mode 0), a coverage map holding layer
  // 1's bit everywhere and bit 31 on every fourth pixel, and an overlay that
  // differs from both surfaces, so that every write shows.
  void PrepareMirror() {
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(1)), FILTER_OK);
    StartSnow();
    ASSERT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(mirror_).Num(0)), FILTER_OK);
    ResetPictures();
  }

  void ResetPictures() {
    PaintScreenAndMirror();
    std::fill(Surface(overlay()).bits.begin(), Surface(overlay()).bits.end(), uint8_t{0xEE});
    if (gState->coverage != nullptr)
      for (int32_t i = 0; i < kWidth * kHeight; ++i)
        gState->coverage[i] = kLayerOneBit | (((i % kWidth) * 3 + i / kWidth) % 4 == 0 ? kExcluded : 0u);
  }

  Pictures Snapshot() {
    Pictures p{Surface(screen_), Surface(mirror_), Surface(overlay()), {}};
    if (gState->coverage != nullptr) p.coverage.assign(gState->coverage, gState->coverage + kWidth * kHeight);
    return p;
  }

  void ExpectPictures(const Pictures& expected) {
    EXPECT_TRUE(Surface(screen_).bits == expected.screen.bits) << "the screen surface";
    EXPECT_TRUE(Surface(mirror_).bits == expected.mirror.bits) << "the mirror";
    EXPECT_TRUE(Surface(overlay()).bits == expected.overlay.bits) << "the overlay";
    if (expected.coverage.empty()) {
      EXPECT_EQ(gState->coverage, nullptr);
    } else {
      ASSERT_NE(gState->coverage, nullptr);
      for (int32_t i = 0; i < kWidth * kHeight; ++i)
        ASSERT_EQ(gState->coverage[i], expected.coverage[i]) << "coverage word of (" << i % kWidth << ", " << i / kWidth << ")";
    }
  }

  Lines EngineCalls() {
    Lines calls;
    for (const std::string& line : engine().Log().Lines())
      if (vengine::OperationOf(line) != "NextScriptArg" && vengine::OperationOf(line).rfind("Resolve", 0) != 0)
        calls.push_back(line);
    return calls;
  }
  Lines BindCalls(int32_t mirror) {
    return {"GetSurfaceBits " + N(screen_),   "GetSurfaceBits " + N(mirror),   "GetSurfaceOrigin " + N(screen_),
            "GetSurfaceSize " + N(screen_),   "GetSurfaceOrigin " + N(mirror), "GetSurfaceSize " + N(mirror)};
  }
  std::string Present(int32_t x, int32_t y, int32_t w, int32_t h) {
    return "PresentRect " + N(overlay()) + " " + N(x) + " " + N(y) + " " + N(w) + " " + N(h) + " " + N(x) + " " + N(y) +
           " 0";
  }

  int32_t screen_ = -1;
  int32_t mirror_ = -1;
};

// ---- SyncMirrorRect ----

TEST_F(Mirror, ModesCopyAndMarkAsTheirBitsSay) {
  PrepareMirror();
  struct Rect {
    int32_t x, y, width, height;
    Span columns, rows;  // the rectangle widened to 8-pixel blocks and cut to the screen
  };
  const Rect rects[] = {
      {8, 4, 16, 6, {8, 24}, {4, 10}},
      {13, 5, 10, 4, {8, 24}, {5, 9}},
      {3, 0, 2, 1, {0, 8}, {0, 1}},      // a 2-pixel rectangle covers the whole block
      {5, 1, 0, 2, {0, 8}, {1, 3}},      // so does an empty one that starts inside it
      {50, 20, 9, 3, {48, 61}, {20, 23}},  // widened to 64, cut at the row end
      {8, 1, 0, 2, kNothing, kNothing},  // widened to width 0
      {0, 3, 8, 0, kNothing, kNothing},
      {0, 0, -8, 4, kNothing, kNothing},
  };
  for (int32_t mode = 0; mode < 8; ++mode)
    for (const Rect& r : rects) {
      if (mode >= 4 && r.x != 8) continue;  // bits above 1 do not count: one rectangle is enough
      SCOPED_TRACE("mode " + N(mode) + " on (" + N(r.x) + ", " + N(r.y) + ", " + N(r.width) + ", " + N(r.height) + ")");
      ResetPictures();
      Pictures expected = Snapshot();
      expected.Sync(mode, r.columns, r.rows);
      SetPriorityClass(kIdlePriority);
      ClearPriorityChanges();
      engine().Log().Clear();

      SyncMirrorRect(mode, r.x, r.y, r.width, r.height);
      ExpectPictures(expected);
      EXPECT_EQ(PriorityChanges(), (std::vector<uint32_t>{kHighPriorityClass, kIdlePriority}));
      EXPECT_EQ(gSavedPriority, kIdlePriority);
      EXPECT_TRUE(engine().Log().Lines().empty()) << "the copy asks the engine for nothing";
    }
}

TEST_F(Mirror, EqualPixelsAreWrittenButKeepTheirMark) {
  PrepareMirror();
  // At (10, 5) the mirror holds the screen's colour, at (13, 5) it does
  // not; both start excluded.
  gState->coverage[5 * kWidth + 10] |= kExcluded;
  gState->coverage[5 * kWidth + 13] |= kExcluded;
  const uint8_t* mirrorPixel = PixelOf(Surface(mirror_), kMirrorX + 10, kMirrorY + 5);
  ASSERT_EQ(std::memcmp(mirrorPixel, PixelOf(Surface(screen_), kScreenX + 10, kScreenY + 5), 3), 0);
  SyncMirrorRect(1, 8, 5, 8, 1);  // copy and clear
  EXPECT_EQ(std::memcmp(PixelOf(Surface(overlay()), 10, 5), mirrorPixel, 3), 0) << "the equal pixel was not written";
  EXPECT_EQ(gState->coverage[5 * kWidth + 10], kLayerOneBit | kExcluded) << "its mark changed";
  EXPECT_EQ(gState->coverage[5 * kWidth + 13], kLayerOneBit) << "the changed pixel kept its mark";
}

TEST_F(Mirror, WhilePausedCopyingModesDoNothingAndMarkingModesStillRun) {
  PrepareMirror();
  ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
  for (int32_t mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE("mode " + N(mode));
    ResetPictures();
    Pictures expected = Snapshot();
    if (mode >= 2) expected.Sync(mode, {8, 24}, {4, 10});
    ClearPriorityChanges();
    SyncMirrorRect(mode, 8, 4, 16, 6);
    ExpectPictures(expected);
    EXPECT_EQ(PriorityChanges().size(), mode >= 2 ? 2u : 0u);
  }
}

// ---- BindMirrorSurface ----

TEST_F(Mirror, BindingLooksUpBothSurfacesInOrderAndMarksInTheMarkingModes) {
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(1)), FILTER_OK);
  StartSnow();
  struct Case {
    const char* what;
    ArgList args;
    int32_t mode;
  };
  const Case cases[] = {
      {"numbers, mode 0", ArgList().Num(CommandBindMirrorSurface).Num(mirror_).Num(0), 0},
      {"numbers, mode 2", ArgList().Num(CommandBindMirrorSurface).Num(mirror_).Num(2), 2},
      {"a variable and a reference, mode 3", ArgList().Num(CommandBindMirrorSurface).NumVar("mirror").NumRef("mode"), 3},
      {"numbers, mode 1, and an ignored third", ArgList().Num(CommandBindMirrorSurface).Num(mirror_).Num(1).Str("more"), 1},
      {"numbers, mode 6", ArgList().Num(CommandBindMirrorSurface).Num(mirror_).Num(6), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPictures();
    Pictures expected = Snapshot();
    if (c.mode & 2) expected.Sync(c.mode, {0, kWidth}, {0, kHeight});
    gState->mirrorBound = 0;
    engine().Log().Clear();
    EXPECT_EQ(Run(c.args), FILTER_OK);
    EXPECT_EQ(EngineCalls(), BindCalls(mirror_));
    ExpectPictures(expected);
    EXPECT_EQ(gState->mirrorBound, 1);
    EXPECT_EQ(gState->mirrorId, mirror_);
    EXPECT_EQ(gState->mirrorMode, c.mode);
    EXPECT_EQ(gState->mirrorBits, Surface(mirror_).bits.data());
    EXPECT_EQ(gState->mirrorX, kMirrorX);
    EXPECT_EQ(gState->mirrorY, kMirrorY);
    EXPECT_EQ(gState->mirrorPitch, 212);  // 70 pixels: 210 bytes, padded
    EXPECT_EQ(gState->screenBits, Surface(screen_).bits.data());
    EXPECT_EQ(gState->screenX, kScreenX);
    EXPECT_EQ(gState->screenY, kScreenY);
    EXPECT_EQ(gState->screenPitch, 216);  // 72 pixels
  }
}

TEST_F(Mirror, FailedOrEmptyBindingLeavesTheMirrorUnbound) {
  PrepareMirror();
  const int32_t other = engine().CreateSurface(8, 8);
  struct Case {
    const char* what;
    ArgList args;
    int32_t result;
    int32_t mirrorId;  // afterwards
    bool clearsAllMarks;
  };
  const Case cases[] = {
      {"only an id", ArgList().Num(CommandBindMirrorSurface).Num(other), FILTER_ERROR, other, false},
      {"a text for the id", ArgList().Num(CommandBindMirrorSurface).Str("mirror").Num(0), FILTER_ERROR, mirror_, false},
      {"a text for the mode", ArgList().Num(CommandBindMirrorSurface).Num(other).Str("0"), FILTER_ERROR, other, false},
      {"no argument", ArgList().Num(CommandBindMirrorSurface), FILTER_OK, mirror_, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(mirror_).Num(1)), FILTER_OK);
    ResetPictures();
    Pictures expected = Snapshot();
    if (c.clearsAllMarks) expected.Sync(3, {0, kWidth}, {0, kHeight});
    engine().Log().Clear();
    EXPECT_EQ(Run(c.args), c.result);
    EXPECT_TRUE(EngineCalls().empty()) << engine().Log().Text();
    EXPECT_EQ(gState->mirrorBound, 0);
    EXPECT_EQ(gState->mirrorId, c.mirrorId);
    EXPECT_EQ(gState->mirrorMode, 1) << "the mode of the last binding stays";
    ExpectPictures(expected);
  }
}

// ---- Hook_DrawDC ----

TEST_F(Mirror, HookTakesNoPartForTheOverlayOrWhenTheSnowIsNotFalling) {
  ASSERT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(mirror_).Num(0)), FILTER_OK);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {"before the start", [] {}, {screen_, mirror_, overlay(), 999}},
      {"the overlay's own id while running", [&] { StartSnow(); }, {overlay()}},
      {"paused", [&] { ASSERT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK); }, {screen_, mirror_, overlay(), 999, -1}},
      {"stopped", [&] { ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK); }, {screen_, mirror_, overlay(), 999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const FilterState before = *gState;
    const std::vector<uint8_t> overlayBits = Surface(overlay()).bits;
    const std::vector<uint8_t> screenBits = Surface(screen_).bits;
    engine().Log().Clear();
    ClearPriorityChanges();
    for (int32_t id : c.ids) {
      SCOPED_TRACE("surface " + N(id));
      EXPECT_EQ(Hook_DrawDC(id, 8, 4, 16, 8, 8, 4), 1);
    }
    EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
    EXPECT_TRUE(PriorityChanges().empty());
    EXPECT_EQ(std::memcmp(gState, &before, sizeof before), 0) << "a field changed";
    EXPECT_TRUE(Surface(overlay()).bits == overlayBits);
    EXPECT_TRUE(Surface(screen_).bits == screenBits);
  }
}

TEST_F(Mirror, HookForAnotherSurfaceWithoutMirrorOnlyLooksAtTheScreen) {
  StartSnow();
  const int32_t other = engine().CreateSurface(kWidth, kHeight);
  const std::vector<uint8_t> overlayBits = Surface(overlay()).bits;
  engine().Log().Clear();
  EXPECT_EQ(engine().DrawFilledRect(other, 0, 0, 16, 8, vengine::Rgb{1, 2, 3}), std::optional<int32_t>(0));
  EXPECT_EQ(engine().Log().Lines(), (Lines{"GetScreenSurface", "GetSurfaceOrigin " + N(overlay())}));

  // The engine has put another surface on the screen: it is adopted first,
  // and still nothing is drawn for a surface that is not the screen.
  const int32_t second = engine().CreateSurface(kWidth, kHeight);
  ASSERT_TRUE(engine().SwitchScreen(second, 0, 0));
  engine().Log().Clear();
  EXPECT_EQ(Hook_DrawDC(other, 0, 0, 16, 8, 0, 0), 0);
  EXPECT_EQ(engine().Log().Lines(),
            (Lines{"GetScreenSurface", "GetSurfaceOrigin " + N(second), "GetSurfaceSize " + N(second),
                   "GetSurfaceBits " + N(second), "SetScreenSurface " + N(overlay()) + " 0 0"}));
  EXPECT_EQ(gState->screenId, second);
  EXPECT_TRUE(Surface(overlay()).bits == overlayBits) << "nothing may be drawn";
}

TEST_F(Mirror, HookRefreshesTheWidenedRectangleOfTheScreenSurface) {
  StartSnow();
  std::fill(Surface(overlay()).bits.begin(), Surface(overlay()).bits.end(), uint8_t{0xEE});
  vengine::Surface expected = Surface(overlay());
  engine().Log().Clear();
  // Drawn at (13, 5) of the surface, which is (10, 3) on the screen: the
  // redraw covers the 8-pixel blocks 8 to 23 of rows 3 to 6.
  EXPECT_EQ(engine().DrawFilledRect(screen_, 13, 5, 10, 4, vengine::Rgb{200, 100, 50}), std::optional<int32_t>(0));
  EXPECT_EQ(engine().Log().Lines(),
            (Lines{"GetScreenSurface", "GetSurfaceOrigin " + N(overlay()), "WaitIdle", Present(8, 3, 16, 4)}));
  for (int32_t y = 3; y < 7; ++y)
    std::memcpy(PixelOf(expected, 8, y), PixelOf(Surface(screen_), kScreenX + 8, kScreenY + y), 16 * 3);
  EXPECT_TRUE(Surface(overlay()).bits == expected.bits);
}

TEST_F(Mirror, HookCopiesTheMirrorRectangleAtItsSourcePositionAndPresentsItUnwidened) {
  PrepareMirror();
  Pictures expected = Snapshot();
  expected.Sync(0, {8, 16}, {10, 12});
  SetPriorityClass(kIdlePriority);
  ClearPriorityChanges();
  engine().Log().Clear();
  // On the screen at (16, 4); in the mirror at (8, 10).
  EXPECT_EQ(engine().CallDrawHook(mirror_, 16, 4, 8, 2, 8, 10), std::optional<int32_t>(0));
  EXPECT_EQ(engine().Log().Lines(),
            (Lines{"GetScreenSurface", "GetSurfaceOrigin " + N(overlay()), "WaitIdle", Present(16, 4, 8, 2)}));
  ExpectPictures(expected);
  // The copy gives the class back before the redraw raises it again.
  EXPECT_EQ(PriorityChanges(),
            (std::vector<uint32_t>{kHighPriorityClass, kIdlePriority, kHighPriorityClass, kIdlePriority}));

  // With a mirror bound, any other surface is refreshed from the screen.
  const int32_t other = engine().CreateSurface(8, 8);
  engine().Log().Clear();
  EXPECT_EQ(engine().CallDrawHook(other, 16, 4, 8, 2, 0, 0), std::optional<int32_t>(0));
  EXPECT_EQ(engine().Log().Lines(),
            (Lines{"GetScreenSurface", "GetSurfaceOrigin " + N(overlay()), "WaitIdle", Present(16, 4, 8, 2)}));
  EXPECT_EQ(std::memcmp(PixelOf(Surface(overlay()), 16, 4), PixelOf(Surface(screen_), kScreenX + 16, kScreenY + 4), 24),
            0);
}

// The engine's decoder, watched: what the filter had touched when it waited.
class WatchingDecoder final : public HostDecoder {
 public:
  explicit WatchingDecoder(std::function<void()> onWaitIdle) : onWaitIdle_(std::move(onWaitIdle)) {}
  int32_t Unpack(void*, const void*, int32_t, int32_t) override { return 0; }
  int32_t WaitIdle() override {
    onWaitIdle_();
    return 0;
  }

 private:
  std::function<void()> onWaitIdle_;
};

TEST_F(Mirror, HookWaitsForTheDecoderBeforeTouchingAnyPixel) {
  PrepareMirror();
  struct Case {
    const char* what;
    int32_t surface;
  };
  for (const Case c : {Case{"the screen surface", screen_}, Case{"the mirror", mirror_}}) {
    SCOPED_TRACE(c.what);
    ResetPictures();
    const Pictures before = Snapshot();
    bool waited = false;
    WatchingDecoder decoder([&] {
      waited = true;
      EXPECT_TRUE(PriorityChanges().empty()) << "the priority was raised before the wait";
      ExpectPictures(before);
    });
    HostDecoder* engineDecoder = engine().Decoder;
    engine().Decoder = &decoder;
    ClearPriorityChanges();
    EXPECT_EQ(engine().CallDrawHook(c.surface, 8, 4, 8, 2, 8, 4), std::optional<int32_t>(0));
    engine().Decoder = engineDecoder;
    EXPECT_TRUE(waited);
    EXPECT_FALSE(Surface(overlay()).bits == before.overlay.bits) << "the hook drew nothing at all";
  }
}

// ---- decided: rectangles, pixel-less mirrors, a missing map ----

TEST_F(Mirror, RectanglesAreCutToSurfacesAndMap) {
  PrepareMirror();
  const int32_t small = engine().CreateSurface(20, 10, 4, 2);     // mirror pixels for overlay (-4..15, -2..7)
  const int32_t shifted = engine().CreateSurface(70, 40, -3, -2);  // for overlay (3..72, 2..41)
  const int32_t exact = engine().CreateSurface(kWidth, kHeight);  // the screen surface's size, no more
  struct Case {
    const char* what;
    int32_t mirror, screen, screenX, screenY, mirrorX, mirrorY;
    int32_t mode, x, y, width, height;
    Span columns, rows;  // widened and cut to the screen; the surfaces cut further
  };
  const Case cases[] = {
      {"a mirror smaller than the screen", small, screen_, kScreenX, kScreenY, 4, 2, 0, 0, 0, kWidth, kHeight,
       {0, kWidth}, {0, kHeight}},
      {"a mirror at a negative origin", shifted, screen_, kScreenX, kScreenY, -3, -2, 1, 0, 0, kWidth, kHeight,
       {0, kWidth}, {0, kHeight}},
      {"a screen surface ending before the screen", mirror_, exact, 8, 4, kMirrorX, kMirrorY, 0, 0, 0, kWidth,
       kHeight, {0, kWidth}, {0, kHeight}},
      {"a copy past the right and bottom edges", mirror_, screen_, kScreenX, kScreenY, kMirrorX, kMirrorY, 0, 52, 18,
       30, 30, {48, kWidth}, {18, kHeight}},
      {"the last row, widened past the row end", mirror_, screen_, kScreenX, kScreenY, kMirrorX, kMirrorY, 0, 57,
       23, 4, 1, {56, kWidth}, {23, kHeight}},
      {"marks past every edge", mirror_, screen_, kScreenX, kScreenY, kMirrorX, kMirrorY, 2, -16, -5, 200, 100,
       {0, kWidth}, {0, kHeight}},
      {"marks from left of and above the screen", mirror_, screen_, kScreenX, kScreenY, kMirrorX, kMirrorY, 2, -5,
       -3, 10, 10, {0, 8}, {0, 7}},
      {"marks at the end of row 2 only", mirror_, screen_, kScreenX, kScreenY, kMirrorX, kMirrorY, 2, 56, 2, 5, 1,
       {56, kWidth}, {2, 3}},
      {"marks wholly outside", mirror_, screen_, kScreenX, kScreenY, kMirrorX, kMirrorY, 2, 100, 100, 8, 8, kNothing,
       kNothing},
      {"the most negative rectangle", mirror_, screen_, kScreenX, kScreenY, kMirrorX, kMirrorY, 2, INT32_MIN,
       INT32_MIN, INT32_MAX, INT32_MAX, kNothing, kNothing},
      {"the largest rectangle", mirror_, screen_, kScreenX, kScreenY, kMirrorX, kMirrorY, 0, INT32_MAX, INT32_MAX,
       INT32_MAX, INT32_MAX, kNothing, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(engine().SetSurfaceOrigin(c.screen, c.screenX, c.screenY));
    ASSERT_TRUE(engine().SetSurfaceOrigin(c.mirror, c.mirrorX, c.mirrorY));
    gState->screenId = c.screen;
    ASSERT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(c.mirror).Num(0)), FILTER_OK);  // reads both surfaces afresh
    ResetPictures();
    for (int32_t id : {small, shifted, exact})
      for (size_t i = 0; i < Surface(id).bits.size(); ++i) Surface(id).bits[i] = static_cast<uint8_t>(0x80 | i);
    Pictures expected{Surface(c.screen), Surface(c.mirror), Surface(overlay()), {}};
    expected.coverage.assign(gState->coverage, gState->coverage + kWidth * kHeight);
    expected.Sync(c.mode, c.columns, c.rows, c.screenX, c.screenY, c.mirrorX, c.mirrorY);
    SyncMirrorRect(c.mode, c.x, c.y, c.width, c.height);
    EXPECT_TRUE(Surface(c.screen).bits == expected.screen.bits) << "the screen surface";
    EXPECT_TRUE(Surface(c.mirror).bits == expected.mirror.bits) << "the mirror";
    EXPECT_TRUE(Surface(overlay()).bits == expected.overlay.bits) << "the overlay";
    for (int32_t i = 0; i < kWidth * kHeight; ++i)
      ASSERT_EQ(gState->coverage[i], expected.coverage[i]) << "coverage word of (" << i % kWidth << ", " << i / kWidth << ")";
  }
}

TEST_F(Mirror, MirrorWithoutPixelsCopiesNothing) {
  PrepareMirror();
  const int32_t bare = engine().CreateSurface(kWidth, kHeight);
  engine().FreeSurfaceBits(bare);
  for (int32_t id : {bare, 12345}) {
    SCOPED_TRACE("mirror " + N(id));
    ASSERT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(id).Num(0)), FILTER_OK);
    EXPECT_EQ(gState->mirrorBits, nullptr);
    ResetPictures();
    const Pictures before = Snapshot();
    for (int32_t mode : {0, 1}) {
      SyncMirrorRect(mode, 0, 0, kWidth, kHeight);
      ExpectPictures(before);
    }
    // The engine reports it drawn: the hook copies nothing and presents.
    engine().Log().Clear();
    EXPECT_EQ(Hook_DrawDC(id, 8, 4, 8, 2, 8, 4), 0);
    EXPECT_EQ(engine().Log().Lines(),
              (Lines{"GetScreenSurface", "GetSurfaceOrigin " + N(overlay()), "WaitIdle", Present(8, 4, 8, 2)}));
    ExpectPictures(before);
    engine().ClearMessages();
  }
}

TEST_F(Mirror, MarkCreatesMissingMap) {
  StartSnow();
  ASSERT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(mirror_).Num(0)), FILTER_OK);
  ASSERT_EQ(gState->coverage, nullptr);
  ResetPictures();
  const int64_t blocks = PlatformLiveHeapBlocks();

  // Clearing has nothing to clear; the copy of mode 1 still happens.
  SyncMirrorRect(3, 0, 0, kWidth, kHeight);
  EXPECT_EQ(gState->coverage, nullptr);
  Pictures expected = Snapshot();
  expected.Sync(1, {8, 24}, {4, 10});
  SyncMirrorRect(1, 8, 4, 16, 6);
  ExpectPictures(expected);
  EXPECT_EQ(PlatformLiveHeapBlocks(), blocks);

  // A mark to set makes a zero-filled map first.
  ResetPictures();
  expected = Snapshot();
  expected.coverage.assign(kWidth * kHeight, 0u);
  expected.Sync(0, {8, 24}, {4, 10});
  SyncMirrorRect(0, 13, 4, 10, 6);
  ExpectPictures(expected);
  EXPECT_EQ(PlatformLiveHeapBlocks(), blocks + 2) << "the map and its summary";
  EXPECT_TRUE(CoverageSummaryHeld());

  // The stop frees it; binding in mode 2 makes it again, also while idle,
  // and DeleteFilter frees that one (the fixture checks).
  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  EXPECT_EQ(gState->coverage, nullptr);
  ASSERT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(mirror_).Num(2)), FILTER_OK);
  ASSERT_NE(gState->coverage, nullptr);
  for (int32_t i = 0; i < kWidth * kHeight; ++i) ASSERT_EQ(gState->coverage[i], kExcluded) << i;
}

}  // namespace
