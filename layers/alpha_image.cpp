#include "layers/alpha_image.h"

#include <cstring>

#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/script_args.h"

const uint8_t AlphaRamp[100] = {
    0,   5,   7,   10,  12,  15,  17,  20,  22,  25,  28,  30,  33,  35,  38,  40,  43,
    45,  48,  51,  53,  56,  58,  61,  63,  66,  68,  71,  73,  76,  79,  81,  84,  86,
    89,  91,  94,  96,  99,  102, 104, 107, 109, 112, 114, 117, 119, 122, 124, 127, 130,
    132, 135, 137, 140, 142, 145, 147, 150, 153, 155, 158, 160, 163, 165, 168, 170, 173,
    175, 178, 181, 183, 186, 188, 191, 193, 196, 198, 201, 204, 206, 209, 211, 214, 216,
    219, 221, 224, 226, 229, 232, 234, 237, 239, 242, 244, 247, 249, 252, 255,
};

namespace {

uint32_t ReadRecordWord(const void* record, uint32_t offset) {
  uint32_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(record) + offset, sizeof word);
  return word;
}

// Reads the stream's bits from MSB to LSB of each byte; past the end of the
// stream every bit is 0, so a short stream ends in transparent pixels.
struct BitReader {
  const uint8_t* bytes;
  uint64_t bitLimit;
  uint64_t position;

  uint32_t Bit() {
    const uint64_t p = position++;
    if (p >= bitLimit) return 0;
    return (bytes[p >> 3] >> (7 - (p & 7))) & 1u;
  }
};

}  // namespace

void DecodeAlphaStream(const uint8_t* stream, uint32_t streamBytes, uint8_t* alpha, uint32_t count) {
  BitReader bits = {stream, static_cast<uint64_t>(streamBytes) * 8u, 0};
  for (uint32_t i = 0; i < count; ++i) {
    if (bits.Bit() == 0) {
      alpha[i] = 0;
    } else if (bits.Bit() == 1) {
      alpha[i] = 255;
    } else {
      uint32_t index = 0;
      for (int k = 0; k < 7; ++k) index = (index << 1) | bits.Bit();
      alpha[i] = RampAlpha(index);
    }
  }
}

int32_t LoadAlphaImage(const char* name, uint8_t** alpha, int32_t* width, int32_t* height) {
  if (gHost->Archive == nullptr || gHost->Decoder == nullptr) return -1;
  const void* record = gHost->Archive->LoadImage(name, 0, 0, 0);
  if (record == nullptr) return -1;
  const int32_t packedLength = static_cast<int32_t>(ReadRecordWord(record, kRecordPackedLengthOffset));
  const uint32_t bitCount = ReadRecordWord(record, kRecordBitCountOffset);
  const int32_t w = static_cast<int32_t>(ReadRecordWord(record, kRecordWidthOffset));
  const int32_t h = static_cast<int32_t>(ReadRecordWord(record, kRecordHeightOffset));

  // A record whose size is not positive, or whose pixel count does not fit
  // 32 bits, would have the decoder write past its block: refuse it.
  const uint64_t pixels = static_cast<uint64_t>(w > 0 ? w : 0) * static_cast<uint64_t>(h > 0 ? h : 0);
  uint8_t* image = nullptr;
  uint8_t* stream = nullptr;
  const uint32_t streamBytes = (bitCount >> 3) + 1u;
  if (w > 0 && h > 0 && pixels <= UINT32_MAX) {
    image = static_cast<uint8_t*>(AllocAligned(static_cast<uint32_t>(pixels)));
    if (image != nullptr) stream = static_cast<uint8_t*>(AllocAligned(streamBytes));
  }
  if (stream == nullptr) {
    FreeAligned(image);
    gHost->FreeImageRecord(record);
    return -1;
  }
  gHost->Decoder->Unpack(stream, static_cast<const uint8_t*>(record) + kRecordPackedDataOffset,
                         packedLength, 0);
  gHost->FreeImageRecord(record);
  DecodeAlphaStream(stream, streamBytes, image, static_cast<uint32_t>(pixels));
  FreeAligned(stream);
  *alpha = image;
  *width = w;
  *height = h;
  return 0;
}

int32_t LoadFlakeImage(const ScriptArg* first) {
  const ScriptArg* nameArg = NextArg(first);
  const char* name = nullptr;
  if (ReadStringArg(nameArg, &name) != FILTER_OK) return FILTER_ERROR;
  int32_t slot = 0;
  if (ReadIndexArg(NextArg(nameArg), kFlakeImageSlots, &slot) != FILTER_OK) return FILTER_ERROR;
  FlakeImage& image = gFlakeImages[slot];
  FreeAligned(image.alpha);
  image.alpha = nullptr;
  if (LoadAlphaImage(name, &image.alpha, &image.width, &image.height) != 0) return FILTER_ERROR;
  return FILTER_OK;
}
