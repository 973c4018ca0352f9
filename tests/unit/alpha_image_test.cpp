// Alpha images from the engine's packed records: the three-code bit stream
// and its ramp, the bit buffer, command 0 with its slots, and records that
// are broken or lie about themselves.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "engine/image_record.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"
#include "layers/alpha_image.h"
#include "platform/platform.h"
#include "plugin/filter_state.h"

namespace {

using vengine::ArgList;

// A bit stream from text: '0' and '1' in stream order, anything else
// ignored, so that codes can be written apart ("0 11 10 1000000").
struct Bits {
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
};
Bits BitsFrom(const std::string& text) {
  Bits bits;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (bits.count % 8 == 0) bits.bytes.push_back(0);
    if (c == '1') bits.bytes.back() |= static_cast<uint8_t>(0x80u >> (bits.count % 8));
    ++bits.count;
  }
  return bits;
}

// The 9-bit code of ramp index b.
std::string RampCode(uint32_t b) {
  std::string code = "10";
  for (int k = 6; k >= 0; --k) code += ((b >> k) & 1u) ? '1' : '0';
  return code + " ";
}

std::vector<uint8_t> RecordOf(const Bits& bits, int32_t width, int32_t height) {
  return vengine::PackBitStream(bits.bytes.data(), bits.bytes.size(), bits.count, width, height);
}

std::vector<uint8_t> ImageRecord(int32_t width, int32_t height, uint8_t seed) {
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 71 + seed);
  return vengine::EncodeAlphaRecord(alpha.data(), width, height)->record;
}

// The engine's log without the walks of the argument list.
std::vector<std::string> HostCallsBesidesArgs(const vengine::Engine& engine) {
  std::vector<std::string> lines;
  for (const std::string& line : engine.Log().Lines())
    if (vengine::OperationOf(line) != "NextScriptArg") lines.push_back(line);
  return lines;
}

using filter_views::CopySlots;
using filter_views::SlotBytes;
using filter_views::SlotCopy;

class AlphaFixture : public FilterFixture {
 protected:
  int32_t Load(const std::string& name, int32_t slot) { return Run(ArgList().Num(CommandLoadFlakeImage).Str(name).Num(slot)); }

  // Decodes a stream through the whole path (archive, decoder, command 0)
  // into slot 0 and returns its bytes.
  std::vector<uint8_t> Decode(const std::vector<uint8_t>& record, bool checked = true) {
    if (checked) {
      engine().Images().AddRecord("decoded", record);
    } else {
      engine().Images().AddUncheckedRecord("decoded", record);
    }
    EXPECT_EQ(Load("decoded", 0), FILTER_OK) << engine().Log().Text();
    EXPECT_EQ(engine().LiveImageRecords(), 0u);
    return SlotBytes(0);
  }

  // Every slot holds an image of its own.
  void FillAllSlots() {
    for (int slot = 0; slot < kFlakeImageSlots; ++slot) {
      const std::string name = "old" + std::to_string(slot);
      engine().Images().AddRecord(name, ImageRecord(2 + slot % 3, 1 + slot % 4, static_cast<uint8_t>(slot)));
      ASSERT_EQ(Load(name, slot), FILTER_OK);
    }
  }
};

// ---- Decoding ----

using AlphaDecode = AlphaFixture;

TEST_F(AlphaDecode, CodesGiveTheirAlpha) {
  const struct {
    const char* label;
    std::string bits;
    int32_t width, height;
    std::vector<uint8_t> alpha;
  } cases[] = {
      {"single bit 0", "0", 1, 1, {0}},
      {"bits 1, 1", "11", 1, 1, {255}},
      {"ramp index 0", "10 0000000", 1, 1, {0}},
      {"ramp index 1", "10 0000001", 1, 1, {5}},
      {"ramp index 99", "10 1100011", 1, 1, {255}},
      {"ramp index 49", "10 0110001", 1, 1, {127}},
      {"byte 0x60, two pixels", "0110 0000", 2, 1, {0, 255}},
      {"bytes 0xA0 0x30: a code across the byte boundary", "1010 0000 0011 0000", 3, 1, {165, 0, 255}},
      {"two rows, top row first", "0 11 10 0000001 0", 2, 2, {0, 255, 5, 0}},
      {"codes back to back over several bytes", "11 10 0010011 0 0 10 1000000 11 10 0000011", 3, 2,
       {255, 51, 0, 0, 165, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Decode(RecordOf(BitsFrom(c.bits), c.width, c.height)), c.alpha);
    EXPECT_EQ(gFlakeImages[0].width, c.width);
    EXPECT_EQ(gFlakeImages[0].height, c.height);
  }
}

// Every ramp index, in one image: entry 0 is 0 and entry i the integer part
// of (i + 1) x 255 / 100, with the values the table lists.
TEST_F(AlphaDecode, EveryRampEntry) {
  std::string bits;
  for (uint32_t b = 0; b < 100; ++b) bits += RampCode(b);
  const std::vector<uint8_t> alpha = Decode(RecordOf(BitsFrom(bits), 10, 10));
  ASSERT_EQ(alpha.size(), 100u);
  for (uint32_t b = 0; b < 100; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(alpha[b], b == 0 ? 0u : (b + 1) * 255 / 100);
    EXPECT_EQ(AlphaRamp[b], alpha[b]);
  }
  EXPECT_EQ(alpha[1], 5);
  EXPECT_EQ(alpha[19], 51);
  EXPECT_EQ(alpha[38], 99);
  EXPECT_EQ(alpha[64], 165);
  EXPECT_EQ(alpha[99], 255);
}

// Indices 100 to 127 lie beyond the ramp and give 255; each still takes its
// nine bits, so the codes after it decode in place.
TEST_F(AlphaDecode, CodesPastTheRampGiveFullAlpha) {
  std::string bits;
  std::vector<uint8_t> expected;
  for (uint32_t b = 100; b < 128; ++b) {
    bits += RampCode(b) + "0 " + RampCode(b - 50);
    expected.insert(expected.end(), {255, 0, static_cast<uint8_t>((b - 49) * 255 / 100)});
  }
  EXPECT_EQ(Decode(RecordOf(BitsFrom(bits), 3, 28)), expected);
}

// Past the end of the bit buffer every bit reads as 0: the remaining pixels
// are transparent, also within a code that the end cuts.
TEST_F(AlphaDecode, ShortStreamEndsTransparent) {
  const struct {
    const char* label;
    std::string bits;
    int32_t width, height;
    std::vector<uint8_t> head;  // the first pixels; all after them are 0
  } cases[] = {
      {"four opaque pixels, then nothing", "1111 1111", 10, 1, {255, 255, 255, 255}},
      {"a ramp code cut by the end of the buffer", "000 10 11", 8, 1, {0, 0, 0, 247}},
      {"a ramp code cut after its first bit", "1111 111", 6, 1, {255, 255, 255, 0}},
      {"many pixels after one byte", "11 0 11 0 11", 200, 100, {255, 0, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> expected(static_cast<size_t>(c.width) * c.height, 0);
    std::copy(c.head.begin(), c.head.end(), expected.begin());
    EXPECT_EQ(Decode(RecordOf(BitsFrom(c.bits), c.width, c.height)), expected);
  }

  // A record with no packed data at all: nothing is unpacked, every pixel
  // is transparent.
  vengine::ImageRecordHeader header;
  header.bitCount = 40;
  header.width = 6;
  header.height = 5;
  EXPECT_EQ(Decode(vengine::BuildRecord(header, nullptr, 0), /*checked=*/false), std::vector<uint8_t>(30, 0));
}

// The bit buffer holds (bitCount >> 3) + 1 bytes: with bitCount 16 a third
// byte of stream arrives and is decoded, with 15 the buffer ends after two.
TEST_F(AlphaDecode, BitBufferSizeFollowsBitCount) {
  const Bits bits = BitsFrom("00000000 00000000 11111111");
  std::vector<uint8_t> expected(20, 0);
  std::fill(expected.begin() + 16, expected.end(), 255);
  EXPECT_EQ(Decode(vengine::PackBitStream(bits.bytes.data(), 3, 16, 20, 1)), expected);
  // The engine's decoder stops at the two bytes that bitCount 15 sizes.
  EXPECT_EQ(Decode(vengine::PackBitStream(bits.bytes.data(), 3, 15, 20, 1), /*checked=*/false),
            std::vector<uint8_t>(20, 0));
}

// What the heap is asked for: the image block, then the bit buffer, each
// rounded up to 16 bytes with the block header.
std::vector<size_t> gHeapRequests;
bool RecordHeapRequest(size_t bytes) {
  gHeapRequests.push_back(bytes);
  return false;
}

TEST_F(AlphaDecode, BitBufferBlockAtTheSixteenByteSteps) {
  const size_t slack = sizeof(void*) == 4 ? 23 : 31;
  const struct {
    uint32_t bitCount;
    size_t bufferBlock;  // the bit buffer rounded up to 16 bytes
  } cases[] = {{127, 16}, {128, 32}, {255, 32}, {256, 48}, {15, 16}, {16, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bitCount);
    const std::vector<uint8_t> stream((c.bitCount >> 3) + 1, 0);
    engine().Images().AddRecord("sized", vengine::PackBitStream(stream.data(), stream.size(), c.bitCount, 40, 1));
    gHeapRequests.clear();
    gPlatformTestHooks.heapShouldFail = RecordHeapRequest;
    EXPECT_EQ(Load("sized", 3), FILTER_OK);
    gPlatformTestHooks.heapShouldFail = nullptr;
    EXPECT_EQ(gHeapRequests, (std::vector<size_t>{48 + slack, c.bufferBlock + slack}));
  }
}

// One load asks the archive, the decoder, and gives the record back, in
// that order and before decoding; the name and the packed length go
// through unchanged.
TEST_F(AlphaDecode, HostCallsOfOneLoad) {
  const std::vector<uint8_t> record = ImageRecord(4, 3, 9);
  const uint32_t packedLength = vengine::ReadWordLE(record.data() + 12);
  engine().Images().AddRecord("snowflake", record);
  engine().Log().Clear();
  EXPECT_EQ(Load("snowflake", 9), FILTER_OK);
  EXPECT_EQ(HostCallsBesidesArgs(engine()), (std::vector<std::string>{
                                        "LoadImage snowflake 0 0 0",
                                        "Unpack snowflake " + std::to_string(packedLength) + " 0",
                                        "FreeImageRecord snowflake",
                                    }));
  EXPECT_EQ(engine().LiveImageRecords(), 0u);
}

// ---- Command 0 and its slots ----

using LoadFlakeImage = AlphaFixture;

TEST_F(LoadFlakeImage, LoadsIntoTheSlotWithAnyKindOfArgument) {
  const std::vector<uint8_t> record = ImageRecord(5, 3, 1);
  const std::vector<uint8_t> expected = *vengine::DecodeAlphaRecord(record.data(), record.size(), nullptr);
  engine().Images().AddRecord("flake", record);
  engine().SetStringVar("name", "flake");
  engine().SetNumberVar("slot", 15);
  engine().SetNumberRef("slotRef", 7);
  const struct {
    const char* label;
    ArgList list;
    int slot;
  } cases[] = {
      {"text and number", ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(0), 0},
      {"text variable and number variable", ArgList().Num(CommandLoadFlakeImage).StrVar("name").NumVar("slot"), 15},
      {"text and number reference", ArgList().Num(CommandLoadFlakeImage).Str("flake").NumRef("slotRef"), 7},
      {"arguments after the slot are ignored", ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(2).Num(99).Str("x"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Run(c.list), FILTER_OK);
    EXPECT_EQ(gFlakeImages[c.slot].width, 5);
    EXPECT_EQ(gFlakeImages[c.slot].height, 3);
    EXPECT_EQ(SlotBytes(c.slot), expected);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(gFlakeImages[c.slot].alpha) % 16, 0u);
    EXPECT_EQ(AlignedBlockSize(gFlakeImages[c.slot].alpha), 15u);
  }
  // Each slot has a block of its own.
  EXPECT_NE(gFlakeImages[0].alpha, gFlakeImages[2].alpha);
}

TEST_F(LoadFlakeImage, ArgumentErrorsChangeNoSlot) {
  FillAllSlots();
  engine().Images().AddRecord("new", ImageRecord(3, 3, 200));
  engine().SetStringVar("text", "3");
  const struct {
    const char* label;
    ArgList list;
  } cases[] = {
      {"no arguments", ArgList().Num(CommandLoadFlakeImage)},
      {"no slot", ArgList().Num(CommandLoadFlakeImage).Str("new")},
      {"slot before the name", ArgList().Num(CommandLoadFlakeImage).Num(3).Str("new")},
      {"name that is a number", ArgList().Num(CommandLoadFlakeImage).Num(1).Num(3)},
      {"name of an unknown kind", ArgList().Num(CommandLoadFlakeImage).Other(5, 0).Num(3)},
      {"slot that is a text", ArgList().Num(CommandLoadFlakeImage).Str("new").Str("3")},
      {"slot that is a text variable", ArgList().Num(CommandLoadFlakeImage).Str("new").StrVar("text")},
      {"slot 16", ArgList().Num(CommandLoadFlakeImage).Str("new").Num(16)},
      {"slot -1", ArgList().Num(CommandLoadFlakeImage).Str("new").Num(-1)},
      {"slot 65536", ArgList().Num(CommandLoadFlakeImage).Str("new").Num(65536)},
      {"slot INT_MIN", ArgList().Num(CommandLoadFlakeImage).Str("new").Num(INT_MIN)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<SlotCopy> before = CopySlots();
    const int64_t heapBefore = PlatformLiveHeapBlocks();
    engine().Log().Clear();
    EXPECT_EQ(Run(c.list), FILTER_ERROR);
    EXPECT_TRUE(CopySlots() == before);
    EXPECT_EQ(PlatformLiveHeapBlocks(), heapBefore);
    EXPECT_EQ(engine().Log().Count("LoadImage"), 0u) << engine().Log().Text();
  }
}

// A name that the archive does not hold: the slot's former image is freed
// and the slot stays empty, keeping its former size.
TEST_F(LoadFlakeImage, MissingNameEmptiesTheSlot) {
  FillAllSlots();
  std::vector<SlotCopy> expected = CopySlots();
  const int64_t heapBefore = PlatformLiveHeapBlocks();
  engine().Log().Clear();
  EXPECT_EQ(Load("nosuchimage", 6), FILTER_ERROR);
  expected[6].alpha = nullptr;
  expected[6].bytes.clear();
  EXPECT_TRUE(CopySlots() == expected);
  EXPECT_EQ(gFlakeImages[6].width, 2);
  EXPECT_EQ(gFlakeImages[6].height, 3);
  EXPECT_EQ(PlatformLiveHeapBlocks(), heapBefore - 1);
  EXPECT_EQ(HostCallsBesidesArgs(engine()), std::vector<std::string>{"LoadImage nosuchimage 0 0 0"});
  // Loading into the empty slot again works.
  EXPECT_EQ(Load("old1", 6), FILTER_OK);
  EXPECT_EQ(gFlakeImages[6].width, 3);
}

// Reloading a slot frees the old block once (the sanitizer build reports a
// second free) and holds the new image; the other slots keep theirs.
TEST_F(LoadFlakeImage, ReloadReplacesTheOldBlock) {
  FillAllSlots();
  const std::vector<uint8_t> record = ImageRecord(7, 2, 33);
  engine().Images().AddRecord("new", record);
  std::vector<SlotCopy> others = CopySlots();
  const int64_t heapBefore = PlatformLiveHeapBlocks();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Load("new", 11), FILTER_OK);
    EXPECT_EQ(PlatformLiveHeapBlocks(), heapBefore);
    EXPECT_EQ(gFlakeImages[11].width, 7);
    EXPECT_EQ(gFlakeImages[11].height, 2);
    EXPECT_EQ(SlotBytes(11), *vengine::DecodeAlphaRecord(record.data(), record.size(), nullptr));
    std::vector<SlotCopy> now = CopySlots();
    now[11] = others[11];
    EXPECT_TRUE(now == others);
  }
}

// ---- Broken records ----

using AlphaRecords = AlphaFixture;

// Every broken record gives FILTER_ERROR, is given back, leaves its slot
// empty with the former size, and leaves every other slot as it was.
// Records the engine's archive checks never reach the filter; unchecked
// ones reach it as they stand, and the filter must refuse them itself.
TEST_F(AlphaRecords, MalformedRecordsAreRefused) {
  const std::vector<uint8_t> good = ImageRecord(6, 4, 5);
  const vengine::ImageRecordHeader goodHeader = *vengine::ReadRecordHeader(good.data(), good.size());
  const std::vector<uint8_t> goodPacked(good.begin() + 28, good.end());
  auto withHeader = [&](void (*change)(vengine::ImageRecordHeader&)) {
    vengine::ImageRecordHeader h = goodHeader;
    change(h);
    return vengine::BuildRecord(h, goodPacked.data(), goodPacked.size());
  };
  auto sized = [&](int32_t width, int32_t height) {
    vengine::ImageRecordHeader h = goodHeader;
    h.width = width;
    h.height = height;
    return vengine::BuildRecord(h, goodPacked.data(), goodPacked.size());
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 20);

  const struct {
    const char* label;
    std::vector<uint8_t> record;
    bool checked;
  } cases[] = {
      // Through the engine's checks.
      {"packed data cut short", truncated, true},
      {"header cut short", headerOnly, true},
      {"packed length past the record", withHeader([](auto& h) { h.packedLength += 10; }), true},
      {"packed length short of the data", withHeader([](auto& h) { h.packedLength -= 2; }), true},
      {"bitCount too small for the stream", withHeader([](auto& h) { h.bitCount = 7; }), true},
      {"bitCount beyond nine bits a pixel", withHeader([](auto& h) { h.bitCount = 9 * 24 + 1; }), true},
      {"width x height beyond 32 bits", sized(65536, 65536), true},
      {"width 0", sized(0, 4), true},
      {"negative height", sized(6, -4), true},
      // Straight to the filter.
      {"width 0, unchecked", sized(0, 4), false},
      {"height 0, unchecked", sized(6, 0), false},
      {"negative width, unchecked", sized(-1, 4), false},
      {"negative height, unchecked", sized(6, -5), false},
      {"both negative, a positive product", sized(-2, -3), false},
      {"INT_MIN wide", sized(INT_MIN, 1), false},
      {"65536 x 65536: 0 in 32 bits", sized(65536, 65536), false},
      {"65537 x 65537: 131073 in 32 bits", sized(65537, 65537), false},
      {"65536 x 65537: 65536 in 32 bits", sized(65536, 65537), false},
      {"INT_MAX x 3", sized(INT_MAX, 3), false},
      {"INT_MAX x INT_MAX", sized(INT_MAX, INT_MAX), false},
  };
  FillAllSlots();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.checked) {
      engine().Images().AddRecord("broken", c.record);
    } else {
      engine().Images().AddUncheckedRecord("broken", c.record);
    }
    ASSERT_EQ(Load("old12", 12), FILTER_OK);
    std::vector<SlotCopy> expected = CopySlots();
    const int64_t heapBefore = PlatformLiveHeapBlocks();
    engine().Log().Clear();

    EXPECT_EQ(Load("broken", 12), FILTER_ERROR);

    expected[12].alpha = nullptr;
    expected[12].bytes.clear();
    EXPECT_TRUE(CopySlots() == expected);
    EXPECT_EQ(engine().LiveImageRecords(), 0u);
    EXPECT_EQ(PlatformLiveHeapBlocks(), heapBefore - 1) << "the old image is freed and nothing new is kept";
    if (!c.checked) {
      EXPECT_TRUE(engine().Log().Contains("FreeImageRecord broken")) << engine().Log().Text();
    }
  }
}

// A refused record and a missing name: LoadAlphaImage returns -1 and writes
// none of its three places.
TEST_F(AlphaRecords, RefusalWritesNothing) {
  const std::vector<uint8_t> good = ImageRecord(6, 4, 5);
  vengine::ImageRecordHeader header = *vengine::ReadRecordHeader(good.data(), good.size());
  header.width = -3;
  engine().Images().AddUncheckedRecord("negative", vengine::BuildRecord(header, good.data() + 28, good.size() - 28));
  header.width = 65536;
  header.height = 65536;
  engine().Images().AddUncheckedRecord("huge", vengine::BuildRecord(header, good.data() + 28, good.size() - 28));
  for (const char* name : {"negative", "huge", "missing"}) {
    SCOPED_TRACE(name);
    uint8_t sentinel = 0;
    uint8_t* alpha = &sentinel;
    int32_t width = 111, height = 222;
    EXPECT_EQ(LoadAlphaImage(name, &alpha, &width, &height), -1);
    EXPECT_EQ(alpha, &sentinel);
    EXPECT_EQ(width, 111);
    EXPECT_EQ(height, 222);
    EXPECT_EQ(engine().LiveImageRecords(), 0u);
  }
}

}  // namespace
