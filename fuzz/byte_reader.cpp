#include "fuzz/byte_reader.h"

#include <limits>

namespace fuzz {

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Values where arithmetic turns: slot and layer limits, the 8-pixel grid,
// the byte range, opacities, the flake limit, the sign and the 32-bit ends.
constexpr int32_t kEdgeValues[64] = {
    kMin,      kMin + 1,   -65536,    -65535,  -4097,      -4096,   -1024,  -257,
    -256,      -255,       -129,      -128,    -100,       -64,     -17,    -16,
    -15,       -9,         -8,        -7,      -3,         -2,      -1,     0,
    1,         2,          7,         8,       9,          15,      16,     17,
    31,        32,         33,        63,      64,         100,     127,    128,
    129,       254,        255,       256,     257,        511,     512,    1023,
    1024,      4095,       4096,      65535,   65536,      65537,   1 << 20, (1 << 20) + 1,
    1 << 24,   1 << 30,    kMax / 2,  kMax - 8, kMax - 7,  kMax - 1, kMax,  kMin / 2,
};
static_assert(sizeof kEdgeValues / sizeof kEdgeValues[0] == 64, "the selector reaches every entry");

}  // namespace

int32_t ByteReader::Number() {
  const uint8_t selector = U8();
  if (selector < 0x80) return static_cast<int32_t>(selector) - 4;
  if (selector < 0xC0) return kEdgeValues[selector - 0x80];
  return static_cast<int32_t>(U32());
}

std::string ByteReader::Bytes(size_t maxLength) {
  size_t length = U8();
  if (length > maxLength) length = maxLength;
  std::string bytes;
  for (size_t i = 0; i < length && !AtEnd(); ++i) bytes.push_back(static_cast<char>(U8()));
  return bytes;
}

}  // namespace fuzz
