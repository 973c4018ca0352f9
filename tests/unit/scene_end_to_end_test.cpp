// The whole scene (tests/scene/scene_driver.h) on the filter linked into
// this program, with the fixture's clock standing still between the
// milliseconds that the scene lets pass. The same scene runs on the built
// revi.vov through scene_host; see tests/scene/CMakeLists.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "plugin/exports.h"
#include "render/row_copiers.h"
#include "scene/scene_driver.h"
#include "support/filter_fixture.h"

namespace {

class FakeClock final : public scene::SceneClock {
 public:
  void Pass(uint32_t ms) override { filter_fixture::gFake.timeMs += ms; }
};

vengine::FilterExports StaticExports() {
  vengine::FilterExports exports;
  exports.createFilter = &CreateFilter;
  exports.deleteFilter = &DeleteFilter;
  exports.filterFunc = &FilterFunc;
  exports.hookDrawDC = &Hook_DrawDC;
  return exports;
}

std::string Failures(const scene::SceneOutcome& outcome) {
  std::string text;
  for (const std::string& failure : outcome.failures) text += failure + "\n";
  return text;
}

class SceneEndToEnd : public FilterFixture {
 protected:
  SceneEndToEnd() : FilterFixture(scene::kScreenWidth, scene::kScreenHeight, scene::kSeed) {}

  // The scene creates and deletes the filter itself, on the fixture's engine
  // (whose leak checks then cover it) or on an engine of its own.
  scene::SceneOutcome RunOn(vengine::Engine& engine) {
    FakeClock clock;
    return scene::RunScene(engine, StaticExports(), clock, nullptr);
  }
  void HandOverTheFilter() {
    DeleteFilterNow();
    engine().Log().Clear();
    engine().ClearMessages();
  }
};

TEST_F(SceneEndToEnd, WholeScenePassesWithBalancedPriorityAndNoLeaks) {
  HandOverTheFilter();
  SetPriorityClass(64);  // IDLE_PRIORITY_CLASS: what every raise must give back
  ClearPriorityChanges();
  const scene::SceneOutcome outcome = RunOn(engine());
  EXPECT_TRUE(outcome.passed) << Failures(outcome);
  EXPECT_FALSE(outcome.frameHashes.empty());
  if (filter_fixture::PlainCopierForced()) {
    EXPECT_EQ(gRowCopier, &CopyRowsPlain);
    EXPECT_EQ(gCachedRowCopier, &CopyRowsPlain);
  }

  // Every frame, redraw and mirror copy raises the class and restores the
  // one that was in force; none of them nests.
  const std::vector<uint32_t>& changes = PriorityChanges();
  ASSERT_FALSE(changes.empty());
  ASSERT_EQ(changes.size() % 2, 0u);
  for (size_t i = 0; i < changes.size(); i += 2) {
    SCOPED_TRACE(i);
    EXPECT_EQ(changes[i], 128u);
    EXPECT_EQ(changes[i + 1], 64u);
  }
  EXPECT_EQ(PriorityClass(), 64u);
  // TearDown checks that the filter's heap blocks, records, ids and timers
  // are all gone.
}

TEST_F(SceneEndToEnd, FramesDependOnTheSeedAlone) {
  HandOverTheFilter();
  const scene::SceneOutcome first = RunOn(engine());
  ASSERT_TRUE(first.passed) << Failures(first);

  // Later on the clock, on another engine with the same seed: the same
  // overlays, present for present.
  filter_fixture::gFake.timeMs += 123457;
  vengine::Engine sameSeed(scene::kScreenWidth, scene::kScreenHeight, scene::kSeed);
  const scene::SceneOutcome again = RunOn(sameSeed);
  ASSERT_TRUE(again.passed) << Failures(again);
  EXPECT_EQ(again.frameHashes, first.frameHashes);

  vengine::Engine otherSeed(scene::kScreenWidth, scene::kScreenHeight, scene::kSeed + 1);
  const scene::SceneOutcome other = RunOn(otherSeed);
  ASSERT_TRUE(other.passed) << Failures(other);
  ASSERT_EQ(other.frameHashes.size(), first.frameHashes.size());
  EXPECT_NE(other.frameHashes, first.frameHashes);
}

}  // namespace
