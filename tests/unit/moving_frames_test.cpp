// Frames that only move the flakes: a run whose frames of a wait move the
// flakes without drawing them, and whose last frame draws, ends with the
// overlay, the flakes and the Random sequence of a run that drew every
// frame, byte for byte; and it skips the restore passes once the overlay
// holds the screen surface's picture, but not while pixels that no pass
// restores are left on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "anim/frame_tick.h"
#include "plugin/filter_state.h"
#include "plugin/flake_walk.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"

namespace {

using vengine::ArgList;

constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;

filter_views::CopyRecorder gRecorder;

// Everything a frame leaves that a later one may read.
struct FilterPicture {
  std::vector<uint8_t> overlay;  // the whole surface, row padding too
  std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>> flakes;
  uint64_t randomCalls = 0;
  std::vector<uint64_t> randomCallsInWait;  // each frame's, in turn
  uint32_t nextTickTime = 0;
  int32_t presents = 0;
};

struct GroupSpec {
  int32_t layer, slot, count, opacity, fromTop;
};

struct MovingCase {
  const char* name;
  // Every layer named is clipped to the screen and shown before StartSnow.
  std::vector<GroupSpec> groups;
  int32_t framesBefore;  // frames that draw, before the wait
  int32_t hideBeforeWait;  // a layer hidden after those frames, or -1
  int32_t waitFrames;    // the wait: all but its last only move in the second run
  // Whether, in the second run, the frames of the wait after its first
  // still restore: pixels are left that no restore pass brings back.
  bool restoresThroughout;
  // The wind, set before the groups are added.
  int32_t windSpread = kDefaultWindSpread;
  int32_t windFall = kDefaultWindFall;
  // A slot whose image is loaded again as wide as the screen once the
  // snow runs, or -1: its flakes respawn at x 0, still with a Random call.
  int32_t slotMadeAsWideAsTheScreen = -1;
};
void PrintTo(const MovingCase& c, std::ostream* os) { *os << c.name; }

class MovingFramesBase : public FilterFixture {
 public:
  MovingFramesBase() : FilterFixture(kWidth, kHeight, 7) {}

  void AddGroups(const std::vector<GroupSpec>& groups) {
    for (const GroupSpec& g : groups) {
      ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(g.layer).Num(0).Num(0).Num(kWidth).Num(kHeight)),
                FILTER_OK);
      ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(g.layer).Num(g.slot).Num(g.count).Num(g.opacity)
                        .Num(g.fromTop)),
                FILTER_OK);
    }
    for (const GroupSpec& g : groups) Show(g.layer, 1);
  }
  void Show(int32_t layer, int32_t on) { ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(layer).Num(on)), FILTER_OK); }
  void Images() {
    LoadOpaqueImage(0, 4, 4);
    LoadOpaqueImage(1, 7, 5);
    LoadOpaqueImage(2, 1, 2);
  }

 protected:
  void TearDown() override {
    gRecorder.Uninstall();
    SetFrameDrawing(FrameDrawing::Full);
    FilterFixture::TearDown();
  }

  // One frame, as the engine's timer runs it; the copies it made.
  size_t Frame() {
    AdvanceTimeMs(42);
    gRecorder.calls.clear();
    engine().FireTimers();
    return gRecorder.calls.size();
  }
};

class MovingFrames : public MovingFramesBase, public ::testing::WithParamInterface<MovingCase> {
 protected:
  // Plays the case from a new filter; with movingOnly, the frames of the
  // wait but its last only move the flakes. copiesInWait gets the copies
  // of each frame of the wait.
  FilterPicture Play(bool movingOnly, std::vector<size_t>* copiesInWait) {
    const MovingCase& c = GetParam();
    StartAfresh();
    Images();
    EXPECT_EQ(Run(ArgList().Num(CommandSetWind).Num(c.windSpread).Num(c.windFall)), FILTER_OK);
    AddGroups(c.groups);
    // A screen picture that differs from pixel to pixel, so that a pixel
    // restored from the wrong place or left as it was shows.
    const int32_t screen = engine().CreateSurface(kWidth, kHeight);
    for (int32_t x = 0; x < kWidth; ++x)
      engine().FillSurface(screen, x, 0, 1, kHeight,
                           vengine::Rgb{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(255 - x * 2), 90});
    for (int32_t y = 0; y < kHeight; y += 3)
      engine().FillSurface(screen, 0, y, kWidth, 1, vengine::Rgb{static_cast<uint8_t>(y * 4), 30, 200});
    engine().SwitchScreen(screen, 0, 0);
    EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
    if (c.slotMadeAsWideAsTheScreen >= 0) LoadOpaqueImage(c.slotMadeAsWideAsTheScreen, kWidth, 3);
    FilterPicture picture;
    gRecorder.Install();
    for (int32_t f = 0; f < c.framesBefore; ++f) Frame();
    if (c.hideBeforeWait >= 0) Show(c.hideBeforeWait, 0);
    for (int32_t f = 0; f < c.waitFrames; ++f) {
      const bool last = f + 1 == c.waitFrames;
      SetFrameDrawing(movingOnly && !last ? FrameDrawing::MovesOnly : FrameDrawing::Full);
      const uint64_t randomCallsBefore = engine().RandomCalls();
      copiesInWait->push_back(Frame());
      picture.randomCallsInWait.push_back(engine().RandomCalls() - randomCallsBefore);
    }
    SetFrameDrawing(FrameDrawing::Full);

    picture.overlay.assign(gState->overlayBits, gState->overlayBits + gState->overlayPitch * kHeight);
    for (int32_t layer = 0; layer < kLayerCount; ++layer)
      ForEachLayerFlake(gLayers[layer], [&](int32_t, int32_t, const Flake& f) {
        picture.flakes.push_back(filter_views::FlakeFields(f));
      });
    picture.randomCalls = engine().RandomCalls();
    picture.nextTickTime = gState->nextTickTime;
    picture.presents = static_cast<int32_t>(engine().Log().LinesOf("PresentRect").size());
    return picture;
  }
};

TEST_P(MovingFrames, LastFrameOfTheWaitIsThatOfARunThatDrewEveryFrame) {
  const MovingCase& c = GetParam();
  std::vector<size_t> drawnCopies, movingCopies;
  const FilterPicture drawn = Play(false, &drawnCopies);
  const FilterPicture moving = Play(true, &movingCopies);
  EXPECT_TRUE(drawn.overlay == moving.overlay) << "the overlays differ";
  EXPECT_EQ(drawn.flakes, moving.flakes);
  EXPECT_EQ(drawn.randomCalls, moving.randomCalls);
  EXPECT_EQ(drawn.randomCallsInWait, moving.randomCallsInWait);
  EXPECT_EQ(drawn.nextTickTime, moving.nextTickTime);
  EXPECT_EQ(drawn.presents, moving.presents);

  // The frames that only move: the first restores what the frames before
  // drew; the later ones restore again only while something is left on the
  // overlay that no pass restores. The last one draws, and restores.
  ASSERT_EQ(movingCopies.size(), static_cast<size_t>(c.waitFrames));
  EXPECT_GT(movingCopies.front(), 0u);
  for (size_t f = 1; f + 1 < movingCopies.size(); ++f) {
    SCOPED_TRACE(f);
    if (c.restoresThroughout)
      EXPECT_GT(movingCopies[f], 0u);
    else
      EXPECT_EQ(movingCopies[f], 0u);
  }
  EXPECT_EQ(movingCopies.back(), drawnCopies.back());
}

const MovingCase kMovingCases[] = {
    {"TwoLayersOverTheScreen", {{0, 0, 30, 200, 0}, {1, 1, 12, 150, 0}}, 3, -1, 40, false},
    // Hidden after frames that drew it, layer 1's last images stay on the
    // overlay, since no pass restores a hidden layer's flakes: every frame
    // of the wait restores, and they are still there at its end.
    {"AHiddenLayerLeavesItsLastImages", {{0, 0, 20, 220, 0}, {1, 1, 15, 256, 0}}, 5, 1, 30, true},
    // Flakes that start above the top wait 0 to 95 frames; waiting ones
    // are erased all the same.
    {"FlakesFromTheTopWaitingAndFalling", {{0, 2, 40, 256, 1}, {0, 0, 20, 180, 1}}, 20, -1, 60, false},
    // As many flakes as make a frame draw in bands and the restore pass sum
    // counts.
    {"ManyFlakesInBands", {{0, 2, 1500, 140, 0}, {1, 0, 1200, 90, 0}}, 2, -1, 12, false},
    // A fast fall and a wide spread: flakes fade and respawn in most
    // frames, three groups of one layer with their own images and
    // opacities, and some flakes leave by the left edge.
    {"FastWideWindRespawnsOften",
     {{0, 1, 25, 256, 0}, {0, 2, 30, 40, 1}, {0, 0, 15, 120, 0}, {1, 1, 10, 200, 1}},
     4, -1, 50, false, 9, 14},
    // No sideways spread: a respawn draws no sideways step.
    {"NoSidewaysSpread", {{0, 0, 40, 180, 0}, {1, 2, 20, 256, 1}}, 3, -1, 40, false, 0, 5},
    {"AnImageAsWideAsTheScreen", {{0, 1, 20, 200, 0}, {0, 0, 20, 150, 0}}, 2, -1, 40, false,
     kDefaultWindSpread, 6, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, MovingFrames, ::testing::ValuesIn(kMovingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the screen surface's pixels nothing is erased and every frame
// leaves its trace: frames asked to move only still draw, so that the
// traces are those of a run that drew every frame.
TEST_F(MovingFramesBase, WithoutScreenPixelsEveryFrameDraws) {
  std::vector<uint8_t> overlays[2];
  for (const bool movingOnly : {false, true}) {
    StartAfresh();
    Images();
    AddGroups({{0, 0, 30, 200, 0}, {1, 1, 12, 150, 0}});
    engine().SwitchScreen(engine().CreateSurface(kWidth, kHeight), 0, 0);
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
    uint8_t* const screenBits = gState->screenBits;
    gState->screenBits = nullptr;
    SetFrameDrawing(movingOnly ? FrameDrawing::MovesOnly : FrameDrawing::Full);
    for (int32_t f = 0; f < 20; ++f) Frame();
    SetFrameDrawing(FrameDrawing::Full);
    overlays[movingOnly].assign(gState->overlayBits, gState->overlayBits + gState->overlayPitch * kHeight);
    gState->screenBits = screenBits;
  }
  EXPECT_TRUE(overlays[0] == overlays[1]);
  // The traces are there: one frame's 30 flakes of 4 x 4 and 12 of 7 x 5
  // cover at most 900 pixels of the black screen.
  const auto lit = std::count_if(overlays[1].begin(), overlays[1].end(), [](uint8_t b) { return b != 0; });
  EXPECT_GT(lit, 900 * 3);
}

}  // namespace
