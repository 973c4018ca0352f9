// The engine's Random: the 32-bit outputs of std::mt19937 seeded with the
// engine's seed. The standard fixes that generator's sequence exactly, so a
// seed gives the same numbers on every platform and compiler. A test can
// instead hand over the exact values to return next (replay).
#ifndef SNOW_ENGINE_RANDOM_SOURCE_H
#define SNOW_ENGINE_RANDOM_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace vengine {

class RandomSource {
 public:
  explicit RandomSource(uint32_t seed);

  uint32_t Next();
  // The given values are returned first, in order, before the generator is
  // drawn from again. Each draw that finds the replay queue empty after a
  // Replay() counts as an overrun, so a test can tell that more numbers were
  // asked for than it gave.
  void Replay(std::vector<uint32_t> values);
  void Reseed(uint32_t seed);

  size_t ReplayRemaining() const { return replay_.size(); }
  uint64_t ReplayOverruns() const { return overruns_; }
  uint64_t Calls() const { return calls_; }

 private:
  std::mt19937 generator_;
  std::deque<uint32_t> replay_;
  bool replaying_ = false;
  uint64_t overruns_ = 0;
  uint64_t calls_ = 0;
};

}  // namespace vengine

#endif
