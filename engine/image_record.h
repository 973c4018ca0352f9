// The engine's packed image records, as the archive hands them to the filter
// and as record files hold them. All words are 32-bit little-endian.
//
//   offset  field           meaning
//   0       magic           "VAIR" (bytes 56 41 49 52)
//   4       version         1
//   8       unpackedLength  bytes that the packed data inflates to
//   12      packedLength    bytes of packed data (handed to Decoder.Unpack)
//   16      bitCount        bits of the alpha code stream
//   20      width           pixels, signed
//   24      height          pixels, signed
//   28      packed data     one zlib stream of packedLength bytes
//
// Words 0 to 2 are the engine's own; the filter reads from offset 12 on. A
// record file is exactly 28 + packedLength bytes.
#ifndef SNOW_ENGINE_IMAGE_RECORD_H
#define SNOW_ENGINE_IMAGE_RECORD_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vengine {

constexpr uint32_t kRecordMagic = 0x52494156;  // "VAIR" in file order
constexpr uint32_t kRecordVersion = 1;
constexpr size_t kRecordHeaderSize = 28;
// Sanity limits on a record's image: each side 1 to kMaxImageSide pixels, and
// at most kMaxImagePixels pixels in all.
constexpr int32_t kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;
// The limits above in words, for the message that refuses an image size:
// "each side 1 to 16384 pixels, and at most 67108864 pixels in all".
std::string ImageSizeLimits();

struct ImageRecordHeader {
  uint32_t magic = kRecordMagic;
  uint32_t version = kRecordVersion;
  uint32_t unpackedLength = 0;
  uint32_t packedLength = 0;
  uint32_t bitCount = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The bit buffer that the filter sizes from bitCount: (bitCount >> 3) + 1.
size_t BitBufferSize(uint32_t bitCount);

uint32_t ReadWordLE(const uint8_t* bytes);
void WriteWordLE(uint8_t* bytes, uint32_t value);

// Null when fewer than kRecordHeaderSize bytes are given.
std::optional<ImageRecordHeader> ReadRecordHeader(const uint8_t* record, size_t size);

// The header as given followed by the packed bytes; no field is computed or
// checked, so tests can build records that lie.
std::vector<uint8_t> BuildRecord(const ImageRecordHeader& header, const uint8_t* packed,
                                 size_t packedSize);

// A consistent record for an unpacked bit stream: deflates the stream and
// fills in every header field.
std::vector<uint8_t> PackBitStream(const uint8_t* stream, size_t streamSize, uint32_t bitCount,
                                   int32_t width, int32_t height);

// Whether a record is sound, so that the decoder can expand it into the bit
// buffer that bitCount sizes: a full header with the magic and version, an
// image of sane size, packed data that fits the record exactly and is one
// complete zlib stream whose output is unpackedLength bytes, no more than
// the bit buffer, and a bitCount of at most 9 bits a pixel. Inflates the
// data to check it. The reason for a refusal goes to error.
bool ValidateRecord(const uint8_t* record, size_t size, std::string* error);

// Inflates a record's packed data into a buffer of BitBufferSize(bitCount)
// bytes, as the filter's decoder call would fill it. Null when the record is
// not valid.
std::optional<std::vector<uint8_t>> UnpackRecord(const uint8_t* record, size_t size, std::string* error);

}  // namespace vengine

#endif
