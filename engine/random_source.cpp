#include "engine/random_source.h"

#include <utility>

namespace vengine {

RandomSource::RandomSource(uint32_t seed) : generator_(seed) {}

uint32_t RandomSource::Next() {
  ++calls_;
  if (!replay_.empty()) {
    const uint32_t value = replay_.front();
    replay_.pop_front();
    return value;
  }
  if (replaying_) ++overruns_;
  return static_cast<uint32_t>(generator_());
}

void RandomSource::Replay(std::vector<uint32_t> values) {
  replay_.assign(values.begin(), values.end());
  replaying_ = true;
  overruns_ = 0;
}

void RandomSource::Reseed(uint32_t seed) {
  generator_.seed(seed);
  replay_.clear();
  replaying_ = false;
  overruns_ = 0;
}

}  // namespace vengine
