// zlib's deflate as the engine's packing scheme: packed data is one complete
// zlib stream (RFC 1950) and a packed length is a byte count.
#ifndef SNOW_ENGINE_ZLIB_STREAM_H
#define SNOW_ENGINE_ZLIB_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vengine {

std::vector<uint8_t> DeflateBytes(const uint8_t* data, size_t size);

struct InflateOutcome {
  size_t written = 0;       // bytes produced within the capacity
  size_t inputUsed = 0;     // bytes of the input that the stream took
  bool complete = false;    // the stream's end was reached
  bool overflowed = false;  // the stream holds more than the capacity
  bool corrupt = false;     // zlib rejected the data
};

// Inflates into dest, writing at most capacity bytes; output beyond that is
// discarded and reported as overflowed. With dest null nothing is written
// and the output is only measured (still up to capacity, then overflowed).
InflateOutcome InflateInto(const uint8_t* packed, size_t packedSize, uint8_t* dest, size_t capacity);

}  // namespace vengine

#endif
