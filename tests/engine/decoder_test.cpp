// The decoder writes only into the bit buffer that the filter sizes from the
// record, and only for records the archive has handed out.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/image_record.h"
#include "engine/zlib_stream.h"

namespace {

using vengine::Engine;
using vengine::ImageRecordHeader;
using vengine::kRecordHeaderSize;

constexpr uint8_t kGuard = 0xCD;

// What the filter does: read bitCount, allocate (bitCount >> 3) + 1 bytes and
// unpack into them. Here the buffer has guard bytes behind it.
struct Unpacked {
  std::vector<uint8_t> buffer;  // bit buffer followed by 64 guard bytes
  size_t bitBufferSize = 0;
};

Unpacked UnpackAsTheFilterDoes(Engine& engine, const uint8_t* record) {
  const uint32_t packedLength = vengine::ReadWordLE(record + 12);
  const uint32_t bitCount = vengine::ReadWordLE(record + 16);
  Unpacked result;
  result.bitBufferSize = (bitCount >> 3) + 1;
  result.buffer.assign(result.bitBufferSize + 64, kGuard);
  std::fill(result.buffer.begin(), result.buffer.begin() + static_cast<long>(result.bitBufferSize), 0);
  engine.Decoder->Unpack(result.buffer.data(), record + kRecordHeaderSize, static_cast<int32_t>(packedLength), 0);
  return result;
}

bool GuardsIntact(const Unpacked& unpacked) {
  for (size_t i = unpacked.bitBufferSize; i < unpacked.buffer.size(); ++i) {
    if (unpacked.buffer[i] != kGuard) return false;
  }
  return true;
}

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

TEST(Decoder, UnpacksARecordIntoItsBitBuffer) {
  Engine engine(64, 48, 1);
  const std::vector<uint8_t> stream = Counting(40);
  engine.Images().AddRecord("r", vengine::PackBitStream(stream.data(), stream.size(), 40 * 8 - 3, 8, 8));
  const auto* record = static_cast<const uint8_t*>(engine.Archive->LoadImage("r", 0, 0, 0));
  ASSERT_NE(record, nullptr);
  const Unpacked unpacked = UnpackAsTheFilterDoes(engine, record);
  EXPECT_EQ(unpacked.bitBufferSize, 40u);
  EXPECT_EQ(std::vector<uint8_t>(unpacked.buffer.begin(), unpacked.buffer.begin() + 40), stream);
  EXPECT_TRUE(GuardsIntact(unpacked));
  EXPECT_TRUE(engine.Log().Contains("Unpack r " + std::to_string(vengine::ReadWordLE(record + 12)) + " 0"));
  engine.FreeImageRecord(record);
}

// Records whose stream is longer than bitCount admits reach the filter only
// unchecked; the decoder still stops at the bit buffer's end.
TEST(Decoder, CapsOutputAtTheBitBuffer) {
  Engine engine(64, 48, 1);
  const std::vector<uint8_t> stream = Counting(300);
  struct Case {
    uint32_t bitCount;
    size_t expectedBuffer;
  };
  for (const Case& c : {Case{0, 1}, Case{7, 1}, Case{8, 2}, Case{15, 2}, Case{16, 3}, Case{1000, 126}}) {
    std::vector<uint8_t> record = vengine::PackBitStream(stream.data(), stream.size(), c.bitCount, 8, 8);
    engine.Images().AddUncheckedRecord("long", record);
    const auto* live = static_cast<const uint8_t*>(engine.Archive->LoadImage("long", 0, 0, 0));
    ASSERT_NE(live, nullptr);
    const Unpacked unpacked = UnpackAsTheFilterDoes(engine, live);
    EXPECT_EQ(unpacked.bitBufferSize, c.expectedBuffer) << "bitCount " << c.bitCount;
    EXPECT_TRUE(GuardsIntact(unpacked)) << "bitCount " << c.bitCount;
    EXPECT_EQ(std::vector<uint8_t>(unpacked.buffer.begin(), unpacked.buffer.begin() + static_cast<long>(c.expectedBuffer)),
              std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(c.expectedBuffer)))
        << "bitCount " << c.bitCount;
    engine.FreeImageRecord(live);
  }
  EXPECT_TRUE(engine.HasMessageContaining("cut off"));
}

TEST(Decoder, PointersThatAreNoLiveRecordWriteNothing) {
  Engine engine(64, 48, 1);
  const std::vector<uint8_t> stream = Counting(16);
  const std::vector<uint8_t> outside = vengine::PackBitStream(stream.data(), stream.size(), 128, 4, 4);
  engine.Images().AddRecord("r", outside);
  const auto* live = static_cast<const uint8_t*>(engine.Archive->LoadImage("r", 0, 0, 0));
  ASSERT_NE(live, nullptr);
  const int32_t packedLength = static_cast<int32_t>(vengine::ReadWordLE(live + 12));

  struct Case {
    const char* what;
    const void* packed;
  };
  const Case cases[] = {
      {"a copy outside the archive", outside.data() + kRecordHeaderSize},
      {"the record itself, not its packed data", live},
      {"one byte into the packed data", live + kRecordHeaderSize + 1},
      {"null", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> dest(64, kGuard);
    EXPECT_EQ(engine.Decoder->Unpack(dest.data(), c.packed, packedLength, 0), 0) << c.what;
    EXPECT_EQ(dest, std::vector<uint8_t>(64, kGuard)) << c.what;
  }
  EXPECT_EQ(engine.Log().Count("Unpack"), 4u);
  EXPECT_TRUE(engine.Log().Contains("Unpack ? " + std::to_string(packedLength) + " 0"));

  // Once given back, the record is unknown too.
  engine.FreeImageRecord(live);
  std::vector<uint8_t> dest(64, kGuard);
  engine.Decoder->Unpack(dest.data(), outside.data() + kRecordHeaderSize, packedLength, 0);
  EXPECT_EQ(dest, std::vector<uint8_t>(64, kGuard));
}

// The length the filter passes is trusted only up to the record's end.
TEST(Decoder, PackedLengthBeyondTheRecordIsCut) {
  Engine engine(64, 48, 1);
  const std::vector<uint8_t> stream = Counting(20);
  engine.Images().AddRecord("r", vengine::PackBitStream(stream.data(), stream.size(), 160, 8, 8));
  const auto* live = static_cast<const uint8_t*>(engine.Archive->LoadImage("r", 0, 0, 0));
  ASSERT_NE(live, nullptr);
  for (int32_t length : {1 << 30, -1}) {
    std::vector<uint8_t> dest(21, 0);
    engine.Decoder->Unpack(dest.data(), live + kRecordHeaderSize, length, 0);
    if (length > 0) {
      EXPECT_EQ(std::vector<uint8_t>(dest.begin(), dest.begin() + 20), stream);
    } else {
      EXPECT_EQ(dest, std::vector<uint8_t>(21, 0)) << "negative length unpacks nothing";
    }
  }
  EXPECT_TRUE(engine.HasMessageContaining("reaches past"));
  engine.FreeImageRecord(live);
}

TEST(Decoder, GarbageInAnUncheckedRecordDoesNotOverrun) {
  Engine engine(64, 48, 1);
  ImageRecordHeader header;
  header.packedLength = 40;
  header.bitCount = 64;
  header.width = 4;
  header.height = 4;
  const std::vector<uint8_t> garbage(40, 0xFF);
  engine.Images().AddUncheckedRecord("junk", vengine::BuildRecord(header, garbage.data(), garbage.size()));
  const auto* live = static_cast<const uint8_t*>(engine.Archive->LoadImage("junk", 0, 0, 0));
  ASSERT_NE(live, nullptr);
  const Unpacked unpacked = UnpackAsTheFilterDoes(engine, live);
  EXPECT_TRUE(GuardsIntact(unpacked));
  EXPECT_TRUE(engine.HasMessageContaining("not a complete zlib stream"));
  engine.FreeImageRecord(live);
}

TEST(Decoder, WaitIdleIsLogged) {
  Engine engine(64, 48, 1);
  engine.Decoder->WaitIdle();
  engine.Decoder->WaitIdle();
  EXPECT_EQ(engine.Log().Lines(), (std::vector<std::string>{"WaitIdle", "WaitIdle"}));
}

// The measuring mode that validation uses agrees with real inflation.
TEST(ZlibStream, MeasuringAgreesWithWriting) {
  const std::vector<uint8_t> data = Counting(10000);
  const std::vector<uint8_t> packed = vengine::DeflateBytes(data.data(), data.size());
  for (size_t capacity : {size_t{0}, size_t{1}, size_t{9999}, size_t{10000}, size_t{10001}}) {
    std::vector<uint8_t> dest(capacity + 1, kGuard);
    const vengine::InflateOutcome written = vengine::InflateInto(packed.data(), packed.size(), dest.data(), capacity);
    const vengine::InflateOutcome measured = vengine::InflateInto(packed.data(), packed.size(), nullptr, capacity);
    EXPECT_EQ(written.written, std::min(capacity, data.size())) << capacity;
    EXPECT_EQ(measured.written, written.written) << capacity;
    EXPECT_EQ(written.overflowed, capacity < data.size()) << capacity;
    EXPECT_EQ(measured.overflowed, written.overflowed) << capacity;
    EXPECT_EQ(dest[capacity], kGuard) << capacity;
  }
  const vengine::InflateOutcome half = vengine::InflateInto(packed.data(), packed.size() / 2, nullptr, 20000);
  EXPECT_FALSE(half.complete);
  EXPECT_FALSE(half.overflowed);
}

}  // namespace
