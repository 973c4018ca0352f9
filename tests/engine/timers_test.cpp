// Timers run only when the engine's owner fires them.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine/engine.h"

namespace {

using vengine::Engine;

// Checks adding, firing and removing timers through callbacks that each append a letter to gFired.
// FireTimers runs one round and returns the callbacks' results, so a test can compare who ran, in
// what order and with what result. The callbacks are plain functions and reach the engine and the
// timer to remove through globals, which must be set before a round starts.
std::vector<char> gFired;
Engine* gEngine = nullptr;
uintptr_t gVictim = 0;

int32_t SNOW_CDECL TickA(int32_t) {
  gFired.push_back('a');
  return TIMER_DONE;
}

int32_t SNOW_CDECL TickB(int32_t) {
  gFired.push_back('b');
  return 7;
}

// Removes another timer (and itself) while the round is under way.
int32_t SNOW_CDECL TickRemover(int32_t) {
  gFired.push_back('r');
  gEngine->RemoveTimer(gVictim);
  return 0;
}

class TimersTest : public ::testing::Test {
 protected:
  TimersTest() : engine(64, 48, 1) {
    // The list is global and would otherwise still hold the letters of the previous test.
    gFired.clear();
    gEngine = &engine;
  }
  ~TimersTest() override { gEngine = nullptr; }
  Engine engine;
};

TEST_F(TimersTest, NothingFiresUntilTold) {
  const uintptr_t handle = engine.AddTimer(TickA, -15, 0);
  EXPECT_NE(handle, 0u);
  EXPECT_TRUE(gFired.empty());
  EXPECT_EQ(engine.TimerCount(), 1u);
  EXPECT_EQ(engine.Timers()[0].period, -15);
  EXPECT_EQ(engine.FireTimers(), (std::vector<int32_t>{TIMER_DONE}));
  // The timer fires again although its callback returned TIMER_DONE: that result alone doesn't
  // remove it.
  EXPECT_EQ(engine.FireTimers(), (std::vector<int32_t>{TIMER_DONE}));
  EXPECT_EQ(gFired, (std::vector<char>{'a', 'a'}));
  // Only adding is logged; the two rounds leave no line.
  EXPECT_EQ(engine.Log().Lines(), (std::vector<std::string>{"AddTimer -15 0"}));
}

TEST_F(TimersTest, EachTimerFiresOnceARoundInOrderAdded) {
  engine.AddTimer(TickB, 10, 0);
  engine.AddTimer(TickA, 10, 0);
  EXPECT_EQ(engine.FireTimers(), (std::vector<int32_t>{7, TIMER_DONE}));
  EXPECT_EQ(gFired, (std::vector<char>{'b', 'a'}));
}

TEST_F(TimersTest, RemovedTimersNoLongerFire) {
  const uintptr_t a = engine.AddTimer(TickA, -15, 0);
  const uintptr_t b = engine.AddTimer(TickB, -15, 0);
  engine.RemoveTimer(a);
  EXPECT_EQ(engine.TimerCount(), 1u);
  engine.FireTimers();
  EXPECT_EQ(gFired, (std::vector<char>{'b'}));
  engine.RemoveTimer(a);  // again: noted only
  EXPECT_TRUE(engine.HasMessageContaining("no timer"));
  EXPECT_TRUE(engine.Log().Contains("RemoveTimer " + std::to_string(a)));
  engine.RemoveTimer(b);
  EXPECT_TRUE(engine.FireTimers().empty());
}

TEST_F(TimersTest, ATimerRemovedDuringARoundIsSkipped) {
  engine.AddTimer(TickRemover, -15, 0);
  // Must be added second, so that its turn is still to come when the remover runs.
  gVictim = engine.AddTimer(TickA, -15, 0);
  // A skipped timer contributes no result, not even a placeholder.
  EXPECT_EQ(engine.FireTimers().size(), 1u);
  EXPECT_EQ(gFired, (std::vector<char>{'r'}));
}

TEST_F(TimersTest, HandlesNeverRepeat) {
  std::set<uintptr_t> seen;
  for (int i = 0; i < 50; ++i) {
    const uintptr_t handle = engine.AddTimer(TickA, -15, 0);
    EXPECT_TRUE(seen.insert(handle).second);
    engine.RemoveTimer(handle);
  }
  // Zero is kept for failure, so it can't be a real handle.
  EXPECT_EQ(seen.count(0), 0u);
}

TEST_F(TimersTest, ForcedFailureAndNullCallbackGiveZero) {
  engine.FailAddTimer(true);
  EXPECT_EQ(engine.AddTimer(TickA, -15, 0), 0u);
  engine.FailAddTimer(false);
  EXPECT_EQ(engine.AddTimer(nullptr, -15, 0), 0u);
  EXPECT_EQ(engine.TimerCount(), 0u);
  // Refused requests are logged as well, though no timer exists afterwards.
  EXPECT_EQ(engine.Log().Count("AddTimer"), 2u);
}

}  // namespace
