// Reading a fuzzer's input front to back as small decisions. Past the end
// every read gives 0, so any input, also an empty one, is a whole script,
// and a seed is easy to write by hand (fuzz/seeds.py writes them).
#ifndef SNOW_FUZZ_BYTE_READER_H
#define SNOW_FUZZ_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return position_ >= size_; }
  size_t Remaining() const { return AtEnd() ? 0 : size_ - position_; }

  uint8_t U8() { return AtEnd() ? 0 : data_[position_++]; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }

  // 0 to n - 1.
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : U8() % n; }

  // A 32-bit number as a script would send it: one selector byte, then
  //   0x00-0x7F  the small value selector - 4 (-4 to 123): layers, slots,
  //              groups, positions and sizes on a small screen
  //   0x80-0xBF  an edge value from a table (limits, powers of two and
  //              their neighbours, 32-bit extremes)
  //   0xC0-0xFF  the next four bytes, little-endian
  int32_t Number();

  // Up to maxLength bytes: one length byte, then the bytes.
  std::string Bytes(size_t maxLength);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace fuzz

#endif
