#include "engine/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vengine {

namespace {

// zlib counts in uInt; larger pieces are fed in slices.
constexpr size_t kSlice = std::numeric_limits<uInt>::max() / 2;

}  // namespace

std::vector<uint8_t> DeflateBytes(const uint8_t* data, size_t size) {
  uLongf bound = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> packed(bound);
  if (compress2(packed.data(), &bound, data, static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(bound);
  return packed;
}

InflateOutcome InflateInto(const uint8_t* packed, size_t packedSize, uint8_t* dest, size_t capacity) {
  InflateOutcome outcome;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    outcome.corrupt = true;
    return outcome;
  }
  uint8_t scratch[4096];
  size_t inputLeft = packedSize;
  const uint8_t* input = packed;
  for (;;) {
    if (stream.avail_in == 0 && inputLeft > 0) {
      const size_t slice = std::min(inputLeft, kSlice);
      stream.next_in = const_cast<Bytef*>(input);
      stream.avail_in = static_cast<uInt>(slice);
      input += slice;
      inputLeft -= slice;
    }
    // Within the capacity the output goes to dest (or to scratch when only
    // measuring); past it, into scratch to find out whether anything follows.
    const size_t room = capacity - outcome.written;
    uint8_t* target;
    size_t targetSize;
    if (room > 0) {
      target = dest != nullptr ? dest + outcome.written : scratch;
      targetSize = dest != nullptr ? std::min(room, kSlice) : std::min(room, sizeof scratch);
    } else {
      target = scratch;
      targetSize = 1;
    }
    stream.next_out = target;
    stream.avail_out = static_cast<uInt>(targetSize);
    const int status = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = targetSize - stream.avail_out;
    if (room > 0) {
      outcome.written += produced;
    } else if (produced > 0) {
      outcome.overflowed = true;
      break;
    }
    if (status == Z_STREAM_END) {
      outcome.complete = true;
      break;
    }
    if (status == Z_BUF_ERROR) {
      // No progress possible: the input ran out before the stream's end.
      if (stream.avail_in == 0 && inputLeft == 0) break;
      continue;
    }
    if (status != Z_OK) {
      outcome.corrupt = true;
      break;
    }
    if (stream.avail_in == 0 && inputLeft == 0 && produced == 0) break;
  }
  outcome.inputUsed = packedSize - inputLeft - stream.avail_in;
  inflateEnd(&stream);
  return outcome;
}

}  // namespace vengine
