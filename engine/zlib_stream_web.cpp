// The engine's packing scheme in the web page: zlib's streams through the
// page's zlib library (pako, a port of zlib: its level 9 makes zlib's
// level-9 bytes, and its inflate takes and refuses what zlib's does). The
// page sets globalThis.SnowCodecs before the module runs (web/src/codecs.js).
#include <emscripten/emscripten.h>

#include <cstdlib>

#include "engine/zlib_stream.h"

namespace vengine {

namespace {

// outcome: written, inputUsed, complete, overflowed, corrupt.
EM_JS(void, SnowJsInflate,
      (const uint8_t* packed, size_t packedSize, uint8_t* dest, size_t capacity, uint32_t* outcome), {
        const result = globalThis.SnowCodecs.inflate(HEAPU8.subarray(packed, packed + packedSize), capacity,
                                                     dest !== 0);
        if (dest !== 0 && result.written > 0) HEAPU8.set(result.data.subarray(0, result.written), dest);
        const at = outcome >> 2;
        HEAPU32[at] = result.written;
        HEAPU32[at + 1] = result.inputUsed;
        HEAPU32[at + 2] = result.complete ? 1 : 0;
        HEAPU32[at + 3] = result.overflowed ? 1 : 0;
        HEAPU32[at + 4] = result.corrupt ? 1 : 0;
      });

// The packed bytes in a block from malloc, or null when deflate fails;
// *packedSize gets their count.
EM_JS(uint8_t*, SnowJsDeflate, (const uint8_t* data, size_t size, size_t* packedSize), {
  const packed = globalThis.SnowCodecs.deflate(HEAPU8.subarray(data, data + size));
  const block = _malloc(Math.max(packed.length, 1));
  if (block === 0) return 0;
  HEAPU8.set(packed, block);
  HEAPU32[packedSize >> 2] = packed.length;
  return block;
});

}  // namespace

std::vector<uint8_t> DeflateBytes(const uint8_t* data, size_t size) {
  size_t packedSize = 0;
  uint8_t* block = SnowJsDeflate(data, size, &packedSize);
  if (block == nullptr) return {};
  std::vector<uint8_t> packed(block, block + packedSize);
  std::free(block);
  return packed;
}

InflateOutcome InflateInto(const uint8_t* packed, size_t packedSize, uint8_t* dest, size_t capacity) {
  uint32_t words[5] = {};
  SnowJsInflate(packed, packedSize, dest, capacity, words);
  InflateOutcome outcome;
  outcome.written = words[0];
  outcome.inputUsed = words[1];
  outcome.complete = words[2] != 0;
  outcome.overflowed = words[3] != 0;
  outcome.corrupt = words[4] != 0;
  return outcome;
}

}  // namespace vengine
