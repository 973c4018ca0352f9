// The screen's last columns on screens whose width is not a multiple of 8:
// the start copy, every restore, every refresh and the stop copy must reach
// the row's last byte, or a flake falling along the right edge leaves a
// white column.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "plugin/filter_state.h"
#include "support/filter_fixture.h"

namespace {

using vengine::ArgList;

struct EdgeScreen {
  int32_t width, height;
  int frames;
};
std::ostream& operator<<(std::ostream& out, const EdgeScreen& s) { return out << s.width << "x" << s.height; }

constexpr int32_t kFlakeSide = 3;
constexpr int32_t kFlakes = 4;

class RightEdge : public FilterFixture, public ::testing::WithParamInterface<EdgeScreen> {
 protected:
  RightEdge() : FilterFixture(GetParam().width, GetParam().height) {}

  int32_t W() const { return GetParam().width; }
  int32_t H() const { return GetParam().height; }

  // A screen surface whose every byte differs from its neighbours', so a
  // byte left unrestored shows.
  void StartOnPatternedScreen() {
    screen_ = engine().CreateSurface(W(), H());
    vengine::Surface* surface = engine().FindSurface(screen_);
    for (size_t i = 0; i < surface->bits.size(); ++i) surface->bits[i] = static_cast<uint8_t>(i * 7 + i / 97);
    engine().SwitchScreen(screen_, 0, 0);
    LoadOpaqueImage(1, kFlakeSide, kFlakeSide);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(W()).Num(H())), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(1).Num(kFlakes).Num(256)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  }

  // Keeps every flake on the last columns (one of them half past the edge),
  // falling straight down, so each frame's restore must clear the columns
  // it was drawn on.
  static void HoldFlakesAtTheRightEdge() {
    Flake* flakes = gLayers[0].groupFlakes[0];
    for (int32_t i = 0; i < kFlakes; ++i) {
      flakes[i].x = gState->width - kFlakeSide + (i % 3) - 1;
      flakes[i].dx = 0;
      flakes[i].dy = 1 + i;
    }
  }

  // Pixels not under a flake's last drawn rectangle, whose bytes differ
  // from the screen surface's.
  int64_t StalePixelsOutsideFlakes() {
    std::vector<bool> underFlake(static_cast<size_t>(W()) * H(), false);
    const Flake* flakes = gLayers[0].groupFlakes[0];
    for (int32_t i = 0; i < kFlakes; ++i) {
      if (flakes[i].delay != 0) continue;
      for (int32_t y = flakes[i].prevY; y < flakes[i].prevY + kFlakeSide; ++y)
        for (int32_t x = flakes[i].prevX; x < flakes[i].prevX + kFlakeSide; ++x)
          if (x >= 0 && x < W() && y >= 0 && y < H()) underFlake[static_cast<size_t>(y) * W() + x] = true;
    }
    const vengine::Surface* screen = engine().FindSurface(screen_);
    int64_t stale = 0;
    for (int32_t y = 0; y < H(); ++y)
      for (int32_t x = 0; x < W(); ++x) {
        if (underFlake[static_cast<size_t>(y) * W() + x]) continue;
        const uint8_t* o = gState->overlayBits + static_cast<size_t>(y) * gState->overlayPitch + 3 * x;
        const uint8_t* s = screen->bits.data() + static_cast<size_t>(y) * screen->pitch + 3 * x;
        if (std::memcmp(o, s, 3) != 0) ++stale;
      }
    return stale;
  }

  int32_t screen_ = -1;
};

TEST_P(RightEdge, StartRestoresRefreshesAndStopCopyEveryPixel) {
  StartOnPatternedScreen();
  EXPECT_EQ(StalePixelsOutsideFlakes(), 0) << "start copy";
  HoldFlakesAtTheRightEdge();
  for (int frame = 0; frame < GetParam().frames; ++frame) {
    SCOPED_TRACE(frame);
    AdvanceTimeMs(42);
    engine().FireTimers();
    HoldFlakesAtTheRightEdge();
    ASSERT_EQ(StalePixelsOutsideFlakes(), 0);
    // Now and then the engine draws over the last columns between frames;
    // the refresh of that rectangle must reach the row's end as well.
    if (frame % 4 == 1) {
      AdvanceTimeMs(5);
      const uint8_t shade = static_cast<uint8_t>(30 + 7 * frame);
      engine().DrawFilledRect(screen_, W() - 5, (3 * frame) % (H() - 4), 5, 4, vengine::Rgb{shade, 90, 200});
      ASSERT_EQ(StalePixelsOutsideFlakes(), 0) << "after the engine drew";
    }
  }

  // The stop copy leaves the last frame, every byte of every visible pixel,
  // in the host's screen surface.
  const int32_t pitch = gState->overlayPitch;
  const std::vector<uint8_t> lastFrame(gState->overlayBits, gState->overlayBits + static_cast<size_t>(pitch) * H());
  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  const vengine::Surface* screen = engine().FindSurface(screen_);
  int64_t differing = 0;
  for (int32_t y = 0; y < H(); ++y)
    differing += std::memcmp(lastFrame.data() + static_cast<size_t>(y) * pitch,
                             screen->bits.data() + static_cast<size_t>(y) * screen->pitch, 3u * W()) != 0;
  EXPECT_EQ(differing, 0) << "rows of the screen surface that lack the last frame";
}

INSTANTIATE_TEST_SUITE_P(Screens, RightEdge,
                         ::testing::Values(EdgeScreen{37, 29, 120}, EdgeScreen{1366, 768, 24}),
                         [](const ::testing::TestParamInfo<EdgeScreen>& info) {
                           return "Width" + std::to_string(info.param.width);
                         });

}  // namespace
