// The alpha code of image records: one code per pixel, packed back to back,
// most significant bit of each byte first.
//
//   0              alpha 0
//   1 1            alpha 255
//   1 0 b6..b0     alpha kAlphaRamp[b], b = 0..99 (b6 most significant)
//
// Encoding maps each alpha byte to the nearest value the code can hold (0,
// 255 or a ramp entry; on a tie the lower value), using the short codes for 0
// and 255.
#ifndef SNOW_ENGINE_ALPHA_CODEC_H
#define SNOW_ENGINE_ALPHA_CODEC_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vengine {

constexpr size_t kAlphaRampSize = 100;

// Entry 0 is 0; entry i is (i + 1) * 255 / 100, rounded down.
constexpr std::array<uint8_t, kAlphaRampSize> MakeAlphaRamp() {
  std::array<uint8_t, kAlphaRampSize> ramp{};
  for (size_t i = 1; i < kAlphaRampSize; ++i) ramp[i] = static_cast<uint8_t>((i + 1) * 255 / 100);
  return ramp;
}
inline constexpr std::array<uint8_t, kAlphaRampSize> kAlphaRamp = MakeAlphaRamp();

enum class AlphaCodeKind { Transparent, Opaque, Ramp };

struct AlphaCode {
  AlphaCodeKind kind = AlphaCodeKind::Transparent;
  uint8_t rampIndex = 0;  // for Ramp
  uint8_t value = 0;      // the alpha that the code decodes to
};

AlphaCode NearestAlphaCode(uint8_t alpha);

struct QuantiseStats {
  uint64_t pixels = 0;
  uint64_t pixelsMoved = 0;     // pixels whose alpha the code cannot hold
  uint32_t maxDeviation = 0;    // largest |original - coded|
  uint64_t totalDeviation = 0;  // sum of |original - coded|
};

struct AlphaBitStream {
  std::vector<uint8_t> bytes;  // ceil(bitCount / 8) bytes, unused low bits 0
  uint32_t bitCount = 0;
};

// Codes count alpha bytes; quantised (if given) receives the alpha that each
// pixel decodes to.
AlphaBitStream EncodeAlphaBits(const uint8_t* alpha, size_t count, std::vector<uint8_t>* quantised,
                               QuantiseStats* stats);

// The reference decoder: count alpha bytes from a stream of byteCount bytes.
// Null when the stream runs out before the last code or holds a ramp index of
// 100 or more.
std::optional<std::vector<uint8_t>> DecodeAlphaBits(const uint8_t* bits, size_t byteCount, size_t count);

struct EncodedAlphaImage {
  std::vector<uint8_t> record;     // the whole image record
  std::vector<uint8_t> quantised;  // width * height alpha bytes as they decode
  QuantiseStats stats;
};

// An image record for a width x height alpha bitmap (rows from the top, no
// padding). Null for a size outside the record limits.
std::optional<EncodedAlphaImage> EncodeAlphaRecord(const uint8_t* alpha, int32_t width, int32_t height);

// Validates, unpacks and decodes a record into width * height alpha bytes.
std::optional<std::vector<uint8_t>> DecodeAlphaRecord(const uint8_t* record, size_t size, std::string* error);

}  // namespace vengine

#endif
