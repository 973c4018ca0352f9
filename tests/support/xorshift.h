// A deterministic xorshift32 sequence, for tests that draw many varied cases
// and must draw the same ones on every run and target.
#ifndef SNOW_TESTS_SUPPORT_XORSHIFT_H
#define SNOW_TESTS_SUPPORT_XORSHIFT_H

#include <cstdint>

struct XorShift32 {
  uint32_t state;  // never 0
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

#endif
