#include "engine/alpha_codec.h"

#include <cstdlib>

#include "engine/image_record.h"

namespace vengine {

AlphaCode NearestAlphaCode(uint8_t alpha) {
  if (alpha == 0) return AlphaCode{AlphaCodeKind::Transparent, 0, 0};
  if (alpha == 255) return AlphaCode{AlphaCodeKind::Opaque, 0, 255};
  // Candidates in ascending value: 0, the ramp (ascending), 255. The first
  // one at the least distance wins, which settles ties towards the lower
  // value; the short codes stand for 0 and 255 wherever those win.
  AlphaCode best{AlphaCodeKind::Transparent, 0, 0};
  int bestDistance = alpha;
  for (size_t i = 1; i < kAlphaRampSize; ++i) {
    const int distance = std::abs(int{kAlphaRamp[i]} - alpha);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = kAlphaRamp[i] == 255 ? AlphaCode{AlphaCodeKind::Opaque, 0, 255}
                                  : AlphaCode{AlphaCodeKind::Ramp, static_cast<uint8_t>(i), kAlphaRamp[i]};
    }
  }
  if (255 - alpha < bestDistance) best = AlphaCode{AlphaCodeKind::Opaque, 0, 255};
  return best;
}

namespace {

class BitWriter {
 public:
  void Put(uint32_t bits, int length) {
    for (int i = length - 1; i >= 0; --i) {
      if ((bitCount_ & 7) == 0) bytes_.push_back(0);
      if ((bits >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bitCount_ & 7));
      ++bitCount_;
    }
  }
  AlphaBitStream Take() { return AlphaBitStream{std::move(bytes_), static_cast<uint32_t>(bitCount_)}; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bitCount_ = 0;
};

class BitReader {
 public:
  BitReader(const uint8_t* bytes, size_t byteCount) : bytes_(bytes), bitLimit_(uint64_t{byteCount} * 8) {}
  // False once the stream is used up.
  bool Get(int length, uint32_t* out) {
    if (position_ + static_cast<uint64_t>(length) > bitLimit_) return false;
    uint32_t value = 0;
    for (int i = 0; i < length; ++i, ++position_) {
      const uint8_t byte = bytes_[position_ >> 3];
      value = (value << 1) | ((byte & (0x80 >> (position_ & 7))) ? 1u : 0u);
    }
    *out = value;
    return true;
  }

 private:
  const uint8_t* bytes_;
  uint64_t bitLimit_;
  uint64_t position_ = 0;
};

}  // namespace

AlphaBitStream EncodeAlphaBits(const uint8_t* alpha, size_t count, std::vector<uint8_t>* quantised,
                               QuantiseStats* stats) {
  BitWriter writer;
  QuantiseStats totals;
  if (quantised != nullptr) quantised->assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const AlphaCode code = NearestAlphaCode(alpha[i]);
    switch (code.kind) {
      case AlphaCodeKind::Transparent:
        writer.Put(0, 1);
        break;
      case AlphaCodeKind::Opaque:
        writer.Put(3, 2);
        break;
      case AlphaCodeKind::Ramp:
        writer.Put((2u << 7) | code.rampIndex, 9);
        break;
    }
    const uint32_t deviation = static_cast<uint32_t>(std::abs(int{alpha[i]} - code.value));
    ++totals.pixels;
    if (deviation != 0) ++totals.pixelsMoved;
    if (deviation > totals.maxDeviation) totals.maxDeviation = deviation;
    totals.totalDeviation += deviation;
    if (quantised != nullptr) (*quantised)[i] = code.value;
  }
  if (stats != nullptr) *stats = totals;
  return writer.Take();
}

std::optional<std::vector<uint8_t>> DecodeAlphaBits(const uint8_t* bits, size_t byteCount, size_t count) {
  BitReader reader(bits, byteCount);
  std::vector<uint8_t> alpha(count, 0);
  for (size_t i = 0; i < count; ++i) {
    uint32_t bit;
    if (!reader.Get(1, &bit)) return std::nullopt;
    if (bit == 0) continue;
    if (!reader.Get(1, &bit)) return std::nullopt;
    if (bit == 1) {
      alpha[i] = 255;
      continue;
    }
    uint32_t index;
    if (!reader.Get(7, &index) || index >= kAlphaRampSize) return std::nullopt;
    alpha[i] = kAlphaRamp[index];
  }
  return alpha;
}

std::optional<EncodedAlphaImage> EncodeAlphaRecord(const uint8_t* alpha, int32_t width, int32_t height) {
  if (alpha == nullptr || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      int64_t{width} * height > kMaxImagePixels) {
    return std::nullopt;
  }
  EncodedAlphaImage image;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const AlphaBitStream stream = EncodeAlphaBits(alpha, count, &image.quantised, &image.stats);
  image.record = PackBitStream(stream.bytes.data(), stream.bytes.size(), stream.bitCount, width, height);
  return image;
}

std::optional<std::vector<uint8_t>> DecodeAlphaRecord(const uint8_t* record, size_t size, std::string* error) {
  const std::optional<std::vector<uint8_t>> buffer = UnpackRecord(record, size, error);
  if (!buffer) return std::nullopt;
  const ImageRecordHeader header = *ReadRecordHeader(record, size);
  const size_t count = static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
  std::optional<std::vector<uint8_t>> alpha = DecodeAlphaBits(buffer->data(), buffer->size(), count);
  if (!alpha && error != nullptr) *error = "the code stream ends early or holds a ramp index above 99";
  return alpha;
}

}  // namespace vengine
