// The filter's integer arithmetic. Every field is 32 bits wide and sums
// wrap around as they do on the 32-bit target; clipping works in 64 bits
// so that no edge or size of a script's choosing can overflow it.
#ifndef SNOW_PLUGIN_ARITHMETIC_H
#define SNOW_PLUGIN_ARITHMETIC_H

#include <cstdint>

// The low 32 bits of v as a signed value: what a 32-bit add, subtract or
// negate gives, without signed overflow in the C++ sense.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

inline int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

#endif
