// Checkpoints of the filter's state (snow/native_filter_snapshot.h): a scene
// runs some frames, the filter and the engine are saved, more frames run;
// then a fresh engine and filter, restored from the checkpoint, run the same
// frames again: the same display bytes, the same host calls and the same
// Random calls, frame by frame. Native builds only, as the export.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "anim/frame_tick.h"
#include "snow/native_filter_snapshot.h"
#include "support/filter_fixture.h"

// Returns the size in bytes of the whole checkpoint, whether or not it was written. Calling it
// with null and capacity 0 measures; a buffer even one byte too small is left untouched and the
// needed size still comes back, so callers compare the result with their capacity.
extern "C" uint64_t SnowSaveFilterState(void* buffer, uint64_t capacity);
// Gives 0 on success and -1 on refusal. The size must be exactly that of the checkpoint, and the
// surfaces the checkpoint refers to must already exist in the engine.
extern "C" int32_t SnowRestoreFilterState(const void* buffer, uint64_t size);

namespace {

using vengine::ArgList;

// The checkpoint falls between frame 8 and frame 9, and frames 9 to 20 are run twice. Scenes place
// their events relative to this constant so that they land on the intended side.
constexpr int kFramesBefore = 9;
constexpr int kFramesAfter = 12;

// RunOneFrame clears the log for each frame but does not itself reset the Random count, so the
// count can match only if the replay starts from the same one.
struct Frame {
  std::vector<uint8_t> display;
  std::string calls;
  uint64_t randomCalls;
};

// A scene: what runs before the first frame, and what runs before frame
// i (counted from the start) in the frames before and after the checkpoint.
struct SnapshotCase;

// The using declarations make inherited members public, because the scenes are plain lambdas that
// reach the fixture from outside.
class FilterSnapshot : public FilterFixture {
 public:
  FilterSnapshot() : FilterFixture(96, 64, 5) {}
  using FilterFixture::AddOpaqueRecord;
  using FilterFixture::engine;
  using FilterFixture::Run;

  // Surface handles held outside both engine and filter, so the test itself must carry them over
  // to the replay.
  int32_t screen_ = -1;
  int32_t mirror_ = -1;

  void MakeScreen() {
    screen_ = engine().CreateSurface(96, 64);
    // Eight bands of 8 rows; red goes from 0 to 56 * 3 = 168, which still fits a byte.
    for (int32_t y = 0; y < 64; y += 8)
      engine().FillSurface(screen_, 0, y, 96, 8, vengine::Rgb{static_cast<uint8_t>(y * 3), 90, 200});
    engine().SwitchScreen(screen_, 0, 0);
  }

  Frame RunOneFrame(const SnapshotCase& c, int i);
};

// setUp runs once layer 0 is ready but before StartSnow. beforeFrame must depend only on the frame
// number and on restored state, since frames from 9 on run twice.
struct SnapshotCase {
  const char* name;
  std::function<void(FilterSnapshot&)> setUp;
  std::function<void(FilterSnapshot&, int)> beforeFrame;
};

// The log is cleared before the scene's commands, so their host calls are compared too, and the
// clock moves on before the timers fire.
Frame FilterSnapshot::RunOneFrame(const SnapshotCase& c, int i) {
  engine().Log().Clear();
  c.beforeFrame(*this, i);
  filter_fixture::gFake.timeMs += 42;
  engine().FireTimers();
  return Frame{engine().Display().bits, engine().Log().Text(), engine().RandomCalls()};
}

void Frames(FilterSnapshot&, int) {}

const SnapshotCase kCases[] = {
    {"two layers, one masked",
     [](FilterSnapshot& f) {
       f.AddOpaqueRecord("mask", 40, 30);
       ASSERT_EQ(f.Run(ArgList().Num(CommandSetLayerRegion).Num(1).Str("mask").Num(20).Num(10)), FILTER_OK);
       ASSERT_EQ(f.Run(ArgList().Num(CommandAddFlakeGroup).Num(1).Num(1).Num(30).Num(240)), FILTER_OK);
       ASSERT_EQ(f.Run(ArgList().Num(CommandShowLayers).Num(0).Num(1).Num(1).Num(1)), FILTER_OK);
     },
     Frames},
    {"a hidden layer, wind changed",
     [](FilterSnapshot& f) {
       ASSERT_EQ(f.Run(ArgList().Num(CommandSetLayerClip).Num(1).Num(0).Num(0).Num(48).Num(64)), FILTER_OK);
       ASSERT_EQ(f.Run(ArgList().Num(CommandAddFlakeGroup).Num(1).Num(1).Num(25).Num(200)), FILTER_OK);
       ASSERT_EQ(f.Run(ArgList().Num(CommandShowLayers).Num(0).Num(1).Num(1).Num(0)), FILTER_OK);
       ASSERT_EQ(f.Run(ArgList().Num(CommandSetWind).Num(7).Num(3)), FILTER_OK);
     },
     [](FilterSnapshot& f, int i) {
       // Frame 13: layer 1 goes through the checkpoint hidden and shows up only in frames after
       // it.
       if (i == kFramesBefore + 4) f.Run(ArgList().Num(CommandShowLayers).Num(1).Num(1));
     }},
    {"a mirror drawn into",
     [](FilterSnapshot&) {},
     [](FilterSnapshot& f, int i) {
       FilterSnapshot& self = f;
       if (i == 3) {
         self.mirror_ = f.engine().CreateSurface(96, 64);
         ASSERT_EQ(f.Run(ArgList().Num(CommandBindMirrorSurface).Num(self.mirror_).Num(0)), FILTER_OK);
       }
       // Frames 5 and 11, one on each side of the checkpoint. Frame 3 is not replayed, so the
       // second draw relies on the restored surface and the handle carried over.
       if (i == 5 || i == kFramesBefore + 2)
         f.engine().DrawFilledRect(self.mirror_, 10 + i, 8, 30, 20, vengine::Rgb{250, 250, 20});
     }},
    {"paused over the checkpoint, resumed after",
     [](FilterSnapshot&) {},
     [](FilterSnapshot& f, int i) {
       // Paused from frame 6 and resumed at frame 12, so the replay has to begin paused.
       if (i == kFramesBefore - 3) f.Run(ArgList().Num(CommandTogglePause));
       if (i == kFramesBefore + 3) f.Run(ArgList().Num(CommandTogglePause).Num(1));
     }},
    {"stopped over the checkpoint, started after",
     [](FilterSnapshot&) {},
     [](FilterSnapshot& f, int i) {
       if (i == kFramesBefore - 2) f.Run(ArgList().Num(CommandStopSnow));
       // Frame 11, after a stop at frame 7: the group is added and the snow started on a filter
       // that was saved while stopped.
       if (i == kFramesBefore + 2) {
         f.Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(1).Num(30).Num(230));
         f.Run(ArgList().Num(CommandShowLayers).Num(0).Num(1));
         ASSERT_EQ(f.Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
       }
     }},
    {"frames that only move, over the checkpoint",
     [](FilterSnapshot&) {},
     [](FilterSnapshot&, int i) {
       // Moves only in frames 6 to 11. The first run ends in Full and the test does not set
       // MovesOnly again before the replay.
       if (i == kFramesBefore - 3) SetFrameDrawing(FrameDrawing::MovesOnly);
       if (i == kFramesBefore + 3) SetFrameDrawing(FrameDrawing::Full);
     }},
};

TEST_F(FilterSnapshot, RestoredIntoAFreshEngineAndFilterGivesTheSameFrames) {
  for (const SnapshotCase& c : kCases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    MakeScreen();
    LoadOpaqueImage(0, 3, 3);
    // Layer 0 uses image 0 only; image 1 has to be loaded before setUp, where scenes add groups
    // that use it.
    LoadOpaqueImage(1, 5, 4);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(96).Num(64)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(40).Num(220)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
    c.setUp(*this);
    // A failed ASSERT inside setUp returns from the lambda alone, so the test has to stop here
    // itself.
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
    for (int i = 0; i < kFramesBefore; ++i) RunOneFrame(c, i);

    std::vector<uint8_t> checkpoint(SnowSaveFilterState(nullptr, 0));
    ASSERT_FALSE(checkpoint.empty());
    ASSERT_EQ(SnowSaveFilterState(checkpoint.data(), checkpoint.size()), checkpoint.size());
    // Engine, clock and handles are taken with no frame run since the filter was saved, so that
    // all describe the same moment.
    const vengine::EngineSnapshot engineState = engine().Snapshot();
    const uint32_t clock = filter_fixture::gFake.timeMs;
    const int32_t screen = screen_, mirror = mirror_;

    std::vector<Frame> first;
    for (int i = kFramesBefore; i < kFramesBefore + kFramesAfter; ++i) first.push_back(RunOneFrame(c, i));

    // Compares frames 9 and 20; if the picture stood still, equal displays in the replay would
    // prove little.
    ASSERT_NE(first.front().display, first.back().display) << "no flake moved: the case shows nothing";

    StartAfresh();
    // The engine comes first: the filter's restore is refused when its surfaces are missing.
    engine().Restore(engineState);
    filter_fixture::gFake.timeMs = clock;
    screen_ = screen, mirror_ = mirror;
    ASSERT_EQ(SnowRestoreFilterState(checkpoint.data(), checkpoint.size()), 0);
    std::vector<uint8_t> again(checkpoint.size());
    ASSERT_EQ(SnowSaveFilterState(again.data(), again.size()), again.size());
    // Checked before any frame runs, so a lost field is caught even if the frames would not show
    // it.
    EXPECT_EQ(again, checkpoint) << "the restored filter saves another state";
    for (int i = kFramesBefore; i < kFramesBefore + kFramesAfter; ++i) {
      const Frame frame = RunOneFrame(c, i);
      // Frame 9 is entry 0 and frame 20 is entry 11.
      const Frame& want = first[static_cast<size_t>(i - kFramesBefore)];
      ASSERT_EQ(frame.calls, want.calls) << "host calls of frame " << i;
      ASSERT_EQ(frame.randomCalls, want.randomCalls) << "Random calls by frame " << i;
      ASSERT_EQ(frame.display, want.display) << "display after frame " << i;
    }
    SetFrameDrawing(FrameDrawing::Full);
  }
}

// A buffer cut short, or one whose bytes were changed in its header, or a
// surface that is gone: refused, and the filter keeps its own state.
TEST_F(FilterSnapshot, RefusesWhatIsNotAWholeCheckpointAndKeepsItsState) {
  MakeScreen();
  LoadOpaqueImage(0, 3, 3);
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(20).Num(220)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  std::vector<uint8_t> checkpoint(SnowSaveFilterState(nullptr, 0));
  ASSERT_EQ(SnowSaveFilterState(checkpoint.data(), checkpoint.size()), checkpoint.size());
  const std::vector<uint8_t> before = checkpoint;
  // Filled with zeros, so a partial write shows up as a byte that is no longer zero.
  std::vector<uint8_t> small(checkpoint.size() - 1);
  EXPECT_EQ(SnowSaveFilterState(small.data(), small.size()), checkpoint.size()) << "a small buffer is not told the size";
  EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 0)) << "a small buffer was written";

  EXPECT_EQ(SnowRestoreFilterState(checkpoint.data(), checkpoint.size() - 1), -1);
  std::vector<uint8_t> longer = checkpoint;
  longer.push_back(0);
  EXPECT_EQ(SnowRestoreFilterState(longer.data(), longer.size()), -1);
  std::vector<uint8_t> otherBuild = checkpoint;
  // The length stays right, so this refusal must come from the contents and not from the size
  // check.
  otherBuild[8] ^= 1;  // the size of the filter's record
  EXPECT_EQ(SnowRestoreFilterState(otherBuild.data(), otherBuild.size()), -1);
  // No frame has run since the first save, so a difference can come only from the refused
  // restores.
  std::vector<uint8_t> unchanged(SnowSaveFilterState(nullptr, 0));
  SnowSaveFilterState(unchanged.data(), unchanged.size());
  EXPECT_EQ(unchanged, before) << "a refused restore changed the filter";
  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);

  // A fresh engine without the checkpoint's surfaces: nothing to bind to.
  StartAfresh();
  std::vector<uint8_t> fresh(SnowSaveFilterState(nullptr, 0));
  SnowSaveFilterState(fresh.data(), fresh.size());
  // These bytes are a complete, unaltered checkpoint; what differs is the engine, which has none
  // of the surfaces.
  EXPECT_EQ(SnowRestoreFilterState(before.data(), before.size()), -1) << "the overlay and screen are not there";
  std::vector<uint8_t> after(fresh.size());
  ASSERT_EQ(SnowSaveFilterState(after.data(), after.size()), fresh.size());
  EXPECT_EQ(after, fresh) << "a refused restore changed the filter";
}

}  // namespace

#endif
