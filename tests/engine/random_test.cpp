// Random: one sequence per seed, the same on every platform, and replayable.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/engine.h"

namespace {

using vengine::Engine;

std::vector<uint32_t> Draw(Engine& engine, size_t n) {
  std::vector<uint32_t> values;
  for (size_t i = 0; i < n; ++i) values.push_back(static_cast<uint32_t>(engine.Random(-1, 0)));
  return values;
}

// The generator is the standard's mt19937, whose output for the default seed
// the standard itself pins: the 10000th number is 4123659995. Meeting it
// here means any platform meeting it gives the same snow.
TEST(Random, FollowsTheStandardSequence) {
  Engine engine(64, 48, 5489);
  const std::vector<uint32_t> values = Draw(engine, 10000);
  EXPECT_EQ(values.front(), 3499211612u);
  EXPECT_EQ(values.back(), 4123659995u);
  EXPECT_EQ(engine.RandomCalls(), 10000u);
}

TEST(Random, SameSeedSameNumbersOtherSeedOtherNumbers) {
  Engine a(64, 48, 42), b(64, 48, 42), c(64, 48, 43);
  const std::vector<uint32_t> first = Draw(a, 100);
  EXPECT_EQ(Draw(b, 100), first);
  EXPECT_NE(Draw(c, 100), first);
}

TEST(Random, ReplayReturnsTheGivenValuesThenResumesTheSequence) {
  Engine reference(64, 48, 9);
  const std::vector<uint32_t> sequence = Draw(reference, 3);

  Engine engine(64, 48, 9);
  engine.ReplayRandom({7, 0xFFFFFFFFu, 0});
  EXPECT_EQ(engine.RandomReplayRemaining(), 3u);
  EXPECT_EQ(Draw(engine, 3), (std::vector<uint32_t>{7, 0xFFFFFFFFu, 0}));
  EXPECT_EQ(engine.RandomReplayOverruns(), 0u);
  // Past the replay, the seeded sequence goes on from where it stood.
  EXPECT_EQ(Draw(engine, 3), sequence);
  EXPECT_EQ(engine.RandomReplayOverruns(), 3u);
  EXPECT_EQ(engine.RandomCalls(), 6u);
}

TEST(Random, EachCallIsLoggedWithItsArguments) {
  Engine engine(64, 48, 1);
  engine.Random(-1, 0);
  engine.Random(3, 4);
  EXPECT_EQ(engine.Log().Lines(), (std::vector<std::string>{"Random -1 0", "Random 3 4"}));
}

}  // namespace
