// The alpha code: the ramp, the nearest-code choice, bit-exact streams and
// the round trip through a whole record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/alpha_codec.h"
#include "engine/image_record.h"

namespace {

using vengine::kAlphaRamp;

// The ramp as the image format defines it, written out.
constexpr uint8_t kRampTable[100] = {
    0,   5,   7,   10,  12,  15,  17,  20,  22,  25,  28,  30,  33,  35,  38,  40,  43,  45,  48,  51,
    53,  56,  58,  61,  63,  66,  68,  71,  73,  76,  79,  81,  84,  86,  89,  91,  94,  96,  99,  102,
    104, 107, 109, 112, 114, 117, 119, 122, 124, 127, 130, 132, 135, 137, 140, 142, 145, 147, 150, 153,
    155, 158, 160, 163, 165, 168, 170, 173, 175, 178, 181, 183, 186, 188, 191, 193, 196, 198, 201, 204,
    206, 209, 211, 214, 216, 219, 221, 224, 226, 229, 232, 234, 237, 239, 242, 244, 247, 249, 252, 255,
};

TEST(AlphaRamp, MatchesTheTable) {
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(kAlphaRamp[i], kRampTable[i]) << "entry " << i;
}

// Every value the code can hold, for the brute-force check below.
std::vector<int> RepresentableValues() {
  std::vector<int> values = {0, 255};
  for (uint8_t v : kRampTable) values.push_back(v);
  return values;
}

TEST(NearestAlphaCode, PicksTheClosestRepresentableValueTiesDown) {
  const std::vector<int> values = RepresentableValues();
  for (int alpha = 0; alpha < 256; ++alpha) {
    int best = -1;
    for (int v : values) {
      const int d = std::abs(v - alpha);
      if (best < 0 || d < std::abs(best - alpha) || (d == std::abs(best - alpha) && v < best)) best = v;
    }
    const vengine::AlphaCode code = vengine::NearestAlphaCode(static_cast<uint8_t>(alpha));
    EXPECT_EQ(code.value, best) << "alpha " << alpha;
    switch (code.kind) {
      case vengine::AlphaCodeKind::Transparent:
        EXPECT_EQ(code.value, 0) << "alpha " << alpha;
        break;
      case vengine::AlphaCodeKind::Opaque:
        EXPECT_EQ(code.value, 255) << "alpha " << alpha;
        break;
      case vengine::AlphaCodeKind::Ramp:
        // The short codes stand for 0 and 255; the ramp carries the rest.
        EXPECT_NE(code.value, 0) << "alpha " << alpha;
        EXPECT_NE(code.value, 255) << "alpha " << alpha;
        ASSERT_LT(code.rampIndex, 100) << "alpha " << alpha;
        EXPECT_EQ(kRampTable[code.rampIndex], code.value) << "alpha " << alpha;
        break;
    }
  }
}

struct StreamCase {
  const char* what;
  std::vector<uint8_t> alpha;
  std::vector<uint8_t> bytes;
  uint32_t bitCount;
};

TEST(AlphaBits, EncodesBitExactStreams) {
  const StreamCase cases[] = {
      {"single 0", {0}, {0x00}, 1},
      {"single 255", {255}, {0xC0}, 2},
      {"0 then 255", {0, 255}, {0x60}, 3},
      {"ramp 1 (5)", {5}, {0x80, 0x80}, 9},
      {"ramp 49 (127)", {127}, {0x98, 0x80}, 9},
      {"165 0 255, a code across a byte", {165, 0, 255}, {0xA0, 0x30}, 12},
      {"eight zeros fill a byte", std::vector<uint8_t>(8, 0), {0x00}, 8},
  };
  for (const StreamCase& c : cases) {
    vengine::QuantiseStats stats;
    const vengine::AlphaBitStream stream = vengine::EncodeAlphaBits(c.alpha.data(), c.alpha.size(), nullptr, &stats);
    EXPECT_EQ(stream.bytes, c.bytes) << c.what;
    EXPECT_EQ(stream.bitCount, c.bitCount) << c.what;
    EXPECT_EQ(stats.pixelsMoved, 0u) << c.what;
  }
}

struct DecodeCase {
  const char* what;
  std::vector<uint8_t> bytes;
  size_t count;
  std::vector<uint8_t> alpha;
};

TEST(AlphaBits, ReferenceDecoderReadsTheCodes) {
  const DecodeCase cases[] = {
      {"bit 0", {0x00}, 1, {0}},
      {"bits 1 1", {0xC0}, 1, {255}},
      {"ramp 0", {0x80, 0x00}, 1, {0}},
      {"ramp 1", {0x80, 0x80}, 1, {5}},
      {"ramp 99", {0xB1, 0x80}, 1, {255}},
      {"ramp 49", {0x98, 0x80}, 1, {127}},
      {"0x60 as two pixels", {0x60}, 2, {0, 255}},
      {"0xA0 0x30 as three pixels", {0xA0, 0x30}, 3, {165, 0, 255}},
  };
  for (const DecodeCase& c : cases) {
    const auto alpha = vengine::DecodeAlphaBits(c.bytes.data(), c.bytes.size(), c.count);
    ASSERT_TRUE(alpha.has_value()) << c.what;
    EXPECT_EQ(*alpha, c.alpha) << c.what;
  }
}

TEST(AlphaBits, ReferenceDecoderRefusesShortStreamsAndIndicesPastTheRamp) {
  const uint8_t nine[] = {0x80};  // "1 0" and then the stream ends
  EXPECT_FALSE(vengine::DecodeAlphaBits(nine, 1, 1).has_value());
  const uint8_t zeros[] = {0x00};
  EXPECT_FALSE(vengine::DecodeAlphaBits(zeros, 1, 9).has_value());
  EXPECT_TRUE(vengine::DecodeAlphaBits(zeros, 1, 8).has_value());
  for (uint8_t index : {100, 127}) {
    const uint8_t code[] = {static_cast<uint8_t>(0x80 | (index >> 1)), static_cast<uint8_t>((index & 1) << 7)};
    EXPECT_FALSE(vengine::DecodeAlphaBits(code, 2, 1).has_value()) << int{index};
  }
}

TEST(AlphaRecord, RoundTripGivesTheQuantisedAlphaAndHonestStats) {
  std::mt19937 random(7);
  const int32_t width = 37, height = 23;
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
  for (uint8_t& a : alpha) a = static_cast<uint8_t>(random());
  alpha[0] = 0;
  alpha[1] = 255;

  const auto encoded = vengine::EncodeAlphaRecord(alpha.data(), width, height);
  ASSERT_TRUE(encoded.has_value());
  std::string error;
  ASSERT_TRUE(vengine::ValidateRecord(encoded->record.data(), encoded->record.size(), &error)) << error;
  const auto header = vengine::ReadRecordHeader(encoded->record.data(), encoded->record.size());
  EXPECT_EQ(header->width, width);
  EXPECT_EQ(header->height, height);

  const auto decoded = vengine::DecodeAlphaRecord(encoded->record.data(), encoded->record.size(), &error);
  ASSERT_TRUE(decoded.has_value()) << error;
  EXPECT_EQ(*decoded, encoded->quantised);

  uint64_t moved = 0, total = 0;
  uint32_t worst = 0;
  for (size_t i = 0; i < alpha.size(); ++i) {
    EXPECT_EQ(encoded->quantised[i], vengine::NearestAlphaCode(alpha[i]).value) << i;
    const uint32_t d = static_cast<uint32_t>(std::abs(int{alpha[i]} - encoded->quantised[i]));
    moved += d != 0;
    total += d;
    worst = std::max(worst, d);
  }
  EXPECT_EQ(encoded->stats.pixels, alpha.size());
  EXPECT_EQ(encoded->stats.pixelsMoved, moved);
  EXPECT_EQ(encoded->stats.totalDeviation, total);
  EXPECT_EQ(encoded->stats.maxDeviation, worst);
  EXPECT_GT(moved, 0u);  // random alpha cannot all be on the ramp
  EXPECT_LE(worst, 2u);  // neighbouring ramp entries are at most 3 apart
}

TEST(AlphaRecord, RefusesSizesOutsideTheRecordLimits) {
  const uint8_t alpha[4] = {};
  EXPECT_FALSE(vengine::EncodeAlphaRecord(alpha, 0, 4).has_value());
  EXPECT_FALSE(vengine::EncodeAlphaRecord(alpha, 4, -1).has_value());
  EXPECT_FALSE(vengine::EncodeAlphaRecord(alpha, 16385, 1).has_value());
  EXPECT_FALSE(vengine::EncodeAlphaRecord(nullptr, 2, 2).has_value());
}

}  // namespace
