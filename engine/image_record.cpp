#include "engine/image_record.h"

#include <cstring>

#include "engine/zlib_stream.h"

namespace vengine {

std::string ImageSizeLimits() {
  return "each side 1 to " + std::to_string(kMaxImageSide) + " pixels, and at most " +
         std::to_string(kMaxImagePixels) + " pixels in all";
}

size_t BitBufferSize(uint32_t bitCount) { return static_cast<size_t>(bitCount >> 3) + 1; }

uint32_t ReadWordLE(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
         (uint32_t{bytes[3]} << 24);
}

void WriteWordLE(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

std::optional<ImageRecordHeader> ReadRecordHeader(const uint8_t* record, size_t size) {
  if (record == nullptr || size < kRecordHeaderSize) return std::nullopt;
  ImageRecordHeader header;
  header.magic = ReadWordLE(record);
  header.version = ReadWordLE(record + 4);
  header.unpackedLength = ReadWordLE(record + 8);
  header.packedLength = ReadWordLE(record + 12);
  header.bitCount = ReadWordLE(record + 16);
  header.width = static_cast<int32_t>(ReadWordLE(record + 20));
  header.height = static_cast<int32_t>(ReadWordLE(record + 24));
  return header;
}

std::vector<uint8_t> BuildRecord(const ImageRecordHeader& header, const uint8_t* packed,
                                 size_t packedSize) {
  std::vector<uint8_t> record(kRecordHeaderSize + packedSize);
  WriteWordLE(&record[0], header.magic);
  WriteWordLE(&record[4], header.version);
  WriteWordLE(&record[8], header.unpackedLength);
  WriteWordLE(&record[12], header.packedLength);
  WriteWordLE(&record[16], header.bitCount);
  WriteWordLE(&record[20], static_cast<uint32_t>(header.width));
  WriteWordLE(&record[24], static_cast<uint32_t>(header.height));
  if (packedSize > 0) std::memcpy(record.data() + kRecordHeaderSize, packed, packedSize);
  return record;
}

std::vector<uint8_t> PackBitStream(const uint8_t* stream, size_t streamSize, uint32_t bitCount,
                                   int32_t width, int32_t height) {
  const std::vector<uint8_t> packed = DeflateBytes(stream, streamSize);
  ImageRecordHeader header;
  header.unpackedLength = static_cast<uint32_t>(streamSize);
  header.packedLength = static_cast<uint32_t>(packed.size());
  header.bitCount = bitCount;
  header.width = width;
  header.height = height;
  return BuildRecord(header, packed.data(), packed.size());
}

namespace {

bool Refuse(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

}  // namespace

bool ValidateRecord(const uint8_t* record, size_t size, std::string* error) {
  const std::optional<ImageRecordHeader> header = ReadRecordHeader(record, size);
  if (!header) {
    return Refuse(error, "record is " + std::to_string(size) + " bytes, shorter than its " +
                             std::to_string(kRecordHeaderSize) + "-byte header");
  }
  if (header->magic != kRecordMagic) return Refuse(error, "record does not start with VAIR");
  if (header->version != kRecordVersion) {
    return Refuse(error, "record version " + std::to_string(header->version) + " is not " +
                             std::to_string(kRecordVersion));
  }
  if (header->width <= 0 || header->height <= 0 || header->width > kMaxImageSide ||
      header->height > kMaxImageSide ||
      int64_t{header->width} * header->height > kMaxImagePixels) {
    return Refuse(error, "image size " + std::to_string(header->width) + "x" +
                             std::to_string(header->height) + " is not sane: " + ImageSizeLimits());
  }
  // Every pixel takes at most nine bits, so a larger count can only be a lie;
  // it would also have the filter allocate a bit buffer for nothing.
  if (uint64_t{header->bitCount} > uint64_t{9} * static_cast<uint64_t>(header->width) * header->height) {
    return Refuse(error, "bitCount " + std::to_string(header->bitCount) + " is more than 9 bits a pixel");
  }
  const size_t packedRoom = size - kRecordHeaderSize;
  if (header->packedLength > packedRoom) {
    return Refuse(error, "packed length " + std::to_string(header->packedLength) +
                             " runs past the end of the record (" + std::to_string(packedRoom) +
                             " bytes of packed data)");
  }
  if (header->packedLength < packedRoom) {
    return Refuse(error, std::to_string(packedRoom - header->packedLength) +
                             " bytes follow the packed data");
  }
  const size_t bitBuffer = BitBufferSize(header->bitCount);
  const InflateOutcome outcome =
      InflateInto(record + kRecordHeaderSize, header->packedLength, nullptr, bitBuffer);
  if (outcome.overflowed) {
    return Refuse(error, "packed data unpacks to more than the " + std::to_string(bitBuffer) +
                             "-byte bit buffer that bitCount " + std::to_string(header->bitCount) +
                             " sizes");
  }
  if (outcome.corrupt || !outcome.complete) {
    return Refuse(error, "packed data is not a complete zlib stream");
  }
  if (outcome.inputUsed != header->packedLength) {
    return Refuse(error, std::to_string(header->packedLength - outcome.inputUsed) +
                             " bytes of packed data follow the end of the zlib stream");
  }
  if (outcome.written != header->unpackedLength) {
    return Refuse(error, "packed data unpacks to " + std::to_string(outcome.written) +
                             " bytes, the header says " + std::to_string(header->unpackedLength));
  }
  return true;
}

std::optional<std::vector<uint8_t>> UnpackRecord(const uint8_t* record, size_t size, std::string* error) {
  if (!ValidateRecord(record, size, error)) return std::nullopt;
  const ImageRecordHeader header = *ReadRecordHeader(record, size);
  std::vector<uint8_t> buffer(BitBufferSize(header.bitCount), 0);
  InflateInto(record + kRecordHeaderSize, header.packedLength, buffer.data(), buffer.size());
  return buffer;
}

}  // namespace vengine
