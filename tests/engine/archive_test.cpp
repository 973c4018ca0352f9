// The archive hands out only sound records, refuses names that would leave
// its folders, and keeps track of every record it handed out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "engine/archive_names.h"
#include "engine/engine.h"
#include "engine/image_record.h"
#include "engine/zlib_stream.h"
#include "temp_folder.h"

namespace {

using vengine::Engine;
using vengine::ImageRecordHeader;
using vengine::kRecordHeaderSize;

std::vector<uint8_t> SoundRecord() {
  std::vector<uint8_t> alpha(6 * 5);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 9);
  return vengine::EncodeAlphaRecord(alpha.data(), 6, 5)->record;
}

// A record whose header claims the given fields, over a real zlib stream of
// streamSize bytes.
std::vector<uint8_t> RecordWith(size_t streamSize, void (*edit)(ImageRecordHeader&)) {
  const std::vector<uint8_t> stream(streamSize, 0x5A);
  const std::vector<uint8_t> packed = vengine::DeflateBytes(stream.data(), stream.size());
  ImageRecordHeader header;
  header.unpackedLength = static_cast<uint32_t>(streamSize);
  header.packedLength = static_cast<uint32_t>(packed.size());
  header.bitCount = static_cast<uint32_t>(streamSize * 8);
  header.width = 4;
  header.height = 4;
  edit(header);
  return vengine::BuildRecord(header, packed.data(), packed.size());
}

struct BrokenCase {
  const char* what;
  std::vector<uint8_t> record;
  const char* reason;  // part of the message
};

std::vector<BrokenCase> BrokenRecords() {
  std::vector<BrokenCase> cases;
  const std::vector<uint8_t> sound = SoundRecord();
  cases.push_back({"empty", {}, "shorter than its 28-byte header"});
  cases.push_back({"header cut short", std::vector<uint8_t>(sound.begin(), sound.begin() + 27),
                   "shorter than its 28-byte header"});
  cases.push_back({"packed data cut short", std::vector<uint8_t>(sound.begin(), sound.end() - 1),
                   "runs past the end"});
  std::vector<uint8_t> trailing = sound;
  trailing.push_back(0);
  cases.push_back({"byte after the packed data", trailing, "follow the packed data"});
  std::vector<uint8_t> badMagic = sound;
  badMagic[0] = 'X';
  cases.push_back({"bad magic", badMagic, "VAIR"});
  std::vector<uint8_t> badVersion = sound;
  badVersion[4] = 2;
  cases.push_back({"version 2", badVersion, "version"});

  // 16-byte stream (128 bits of room): bitCount 119 gives a 15-byte buffer.
  cases.push_back({"stream longer than the bit buffer",
                   RecordWith(16, [](ImageRecordHeader& h) { h.bitCount = 119; }), "more than the 15-byte"});
  cases.push_back({"unpacked length lies",
                   RecordWith(16, [](ImageRecordHeader& h) { h.unpackedLength = 15; }), "the header says 15"});
  cases.push_back({"packed length lies short",
                   RecordWith(16, [](ImageRecordHeader& h) { h.packedLength -= 1; }), "follow the packed data"});
  cases.push_back({"packed length lies long",
                   RecordWith(16, [](ImageRecordHeader& h) { h.packedLength += 1; }), "runs past the end"});
  cases.push_back({"width 0", RecordWith(16, [](ImageRecordHeader& h) { h.width = 0; }), "not sane"});
  cases.push_back({"negative height", RecordWith(16, [](ImageRecordHeader& h) { h.height = -4; }), "not sane"});
  cases.push_back({"side too long", RecordWith(16, [](ImageRecordHeader& h) { h.width = 16385; }), "not sane"});
  cases.push_back({"product overflows 32 bits",
                   RecordWith(16, [](ImageRecordHeader& h) { h.width = h.height = 65536; }), "not sane"});
  cases.push_back({"too many pixels",
                   RecordWith(16, [](ImageRecordHeader& h) { h.width = h.height = 16384; }), "not sane"});
  cases.push_back({"bitCount beyond nine bits a pixel",
                   RecordWith(16, [](ImageRecordHeader& h) { h.bitCount = 4 * 4 * 9 + 1; }), "9 bits a pixel"});

  std::vector<uint8_t> corrupt = sound;
  corrupt[kRecordHeaderSize] ^= 0xFF;  // the zlib header byte
  cases.push_back({"corrupt zlib data", corrupt, "not a complete zlib stream"});
  // A stream cut in the middle, with packedLength saying so.
  const std::vector<uint8_t> data(5000, 1);
  std::vector<uint8_t> packed = vengine::DeflateBytes(data.data(), data.size());
  packed.resize(packed.size() / 2);
  ImageRecordHeader header;
  header.unpackedLength = 5000;
  header.packedLength = static_cast<uint32_t>(packed.size());
  header.bitCount = 40000;
  header.width = 100;
  header.height = 50;
  cases.push_back({"zlib stream ends early", vengine::BuildRecord(header, packed.data(), packed.size()),
                   "not a complete zlib stream"});
  return cases;
}

TEST(RecordValidation, SoundRecordPasses) {
  const std::vector<uint8_t> record = SoundRecord();
  std::string error;
  EXPECT_TRUE(vengine::ValidateRecord(record.data(), record.size(), &error)) << error;
}

TEST(RecordValidation, BrokenRecordsAreRefusedWithTheirReason) {
  for (const BrokenCase& c : BrokenRecords()) {
    std::string error;
    EXPECT_FALSE(vengine::ValidateRecord(c.record.data(), c.record.size(), &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(Archive, BrokenRecordsAreMissesWithAMessage) {
  for (const BrokenCase& c : BrokenRecords()) {
    Engine engine(64, 48, 1);
    engine.Images().AddRecord("img", c.record);
    EXPECT_EQ(engine.Archive->LoadImage("img", 0, 0, 0), nullptr) << c.what;
    EXPECT_TRUE(engine.HasMessageContaining(c.reason)) << c.what;
    EXPECT_EQ(engine.LiveImageRecords(), 0u) << c.what;
  }
}

TEST(Archive, BrokenRecordFilesAreMissesWithAMessage) {
  TempFolder folder;
  for (const BrokenCase& c : BrokenRecords()) {
    folder.Write("img.alpha", c.record);
    Engine engine(64, 48, 1);
    engine.Images().AddFolder(folder.Path());
    EXPECT_EQ(engine.Archive->LoadImage("img", 0, 0, 0), nullptr) << c.what;
    EXPECT_TRUE(engine.HasMessageContaining("broken image file")) << c.what;
    EXPECT_TRUE(engine.HasMessageContaining(c.reason)) << c.what;
  }
}

TEST(Archive, LoadsRecordFilesFromFolders) {
  TempFolder first, second;
  const std::vector<uint8_t> record = SoundRecord();
  second.Write("flake.alpha", record);
  Engine engine(64, 48, 1);
  engine.Images().AddFolder(first.Path());
  engine.Images().AddFolder(second.Path());
  const auto* live = static_cast<const uint8_t*>(engine.Archive->LoadImage("flake", 0, 0, 0));
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(live, live + record.size()), record);
  EXPECT_EQ(engine.Archive->LoadImage("other", 0, 0, 0), nullptr);
  EXPECT_TRUE(engine.HasMessageContaining("no image named \"other\""));
  engine.FreeImageRecord(live);
}

TEST(Archive, MemoryRecordsComeBeforeFolders) {
  TempFolder folder;
  std::vector<uint8_t> alpha(4, 255);
  const std::vector<uint8_t> inFolder = vengine::EncodeAlphaRecord(alpha.data(), 2, 2)->record;
  folder.Write("flake.alpha", inFolder);
  const std::vector<uint8_t> inMemory = SoundRecord();
  Engine engine(64, 48, 1);
  engine.Images().AddFolder(folder.Path());
  engine.Images().AddRecord("flake", inMemory);
  const auto* live = static_cast<const uint8_t*>(engine.Archive->LoadImage("flake", 0, 0, 0));
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(live, live + inMemory.size()), inMemory);
  engine.FreeImageRecord(live);
  EXPECT_TRUE(engine.Images().RemoveRecord("flake"));
  live = static_cast<const uint8_t*>(engine.Archive->LoadImage("flake", 0, 0, 0));
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(live, live + inFolder.size()), inFolder);
  engine.FreeImageRecord(live);
}

TEST(Archive, EachLoadIsItsOwnCopyUntilFreed) {
  Engine engine(64, 48, 1);
  engine.Images().AddRecord("a", SoundRecord());
  const void* first = engine.Archive->LoadImage("a", 0, 0, 0);
  const void* second = engine.Archive->LoadImage("a", 0, 0, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(engine.LiveImageRecords(), 2u);
  engine.FreeImageRecord(first);
  EXPECT_EQ(engine.LiveImageRecords(), 1u);
  engine.FreeImageRecord(first);  // twice: noted, nothing else happens
  EXPECT_EQ(engine.LiveImageRecords(), 1u);
  EXPECT_TRUE(engine.HasMessageContaining("not a live image record"));
  engine.FreeImageRecord(second);
  EXPECT_EQ(engine.LiveImageRecords(), 0u);
  EXPECT_EQ(engine.Images().LoadCount(), 2u);
  EXPECT_EQ(engine.Log().LinesOf("FreeImageRecord"),
            (std::vector<std::string>{"FreeImageRecord a", "FreeImageRecord ?", "FreeImageRecord a"}));
  EXPECT_EQ(engine.Log().Count("LoadImage"), 2u);
  EXPECT_TRUE(engine.Log().Contains("LoadImage a 0 0 0"));
}

TEST(Archive, UncheckedRecordsAreHandedOutAsTheyStand) {
  Engine engine(64, 48, 1);
  std::vector<uint8_t> lying = SoundRecord();
  lying[20] = 0;
  lying[21] = 0;
  lying[22] = 1;  // width 65536
  engine.Images().AddUncheckedRecord("lying", lying);
  engine.Images().AddUncheckedRecord("tiny", {1, 2, 3});
  const auto* live = static_cast<const uint8_t*>(engine.Archive->LoadImage("lying", 0, 0, 0));
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(live, live + lying.size()), lying);
  // Too short for a header: padded with zeros to 28 bytes, so the filter can
  // read every header word.
  const auto* tiny = static_cast<const uint8_t*>(engine.Archive->LoadImage("tiny", 0, 0, 0));
  ASSERT_NE(tiny, nullptr);
  std::vector<uint8_t> padded(kRecordHeaderSize, 0);
  padded[0] = 1;
  padded[1] = 2;
  padded[2] = 3;
  EXPECT_EQ(std::vector<uint8_t>(tiny, tiny + kRecordHeaderSize), padded);
  engine.FreeImageRecord(live);
  engine.FreeImageRecord(tiny);
}

// ---- Names ----

TEST(ImageNames, PathEscapingNamesAreRefused) {
  TempFolder folder;
  const std::vector<uint8_t> record = SoundRecord();
  folder.Write("flake.alpha", record);
  std::filesystem::create_directories(folder.File("sub"));
  folder.Write("sub/inner.alpha", record);
  const std::string absolute = folder.File("flake");

  const std::string longName(201, 'a');
  const char* names[] = {
      "",           "/etc/passwd", "\\\\server\\share", "sub/inner", "sub\\inner", "..",
      "../flake",   "fl..ake",     "C:flake",           "flake\n",   "\tflake",   "fla\x7Fke",
      " flake",     "flake ",      ".flake",            "flake.",    longName.c_str(), absolute.c_str(),
  };
  for (const char* name : names) {
    Engine engine(64, 48, 1);
    engine.Images().AddFolder(folder.Path());
    engine.Images().AddRecord(name, record);  // even a record by that name is not reached
    EXPECT_EQ(engine.Archive->LoadImage(name, 0, 0, 0), nullptr) << vengine::PrintableName(name);
    EXPECT_TRUE(engine.HasMessageContaining("refused image name")) << vengine::PrintableName(name);
    EXPECT_EQ(engine.LiveImageRecords(), 0u);
  }
  Engine engine(64, 48, 1);
  EXPECT_EQ(engine.Archive->LoadImage(nullptr, 0, 0, 0), nullptr);
  EXPECT_TRUE(engine.Log().Contains("LoadImage (null) 0 0 0"));
}

TEST(ImageNames, PlainNamesAreAccepted) {
  for (const char* name : {"flake", "flake-2", "Flake_big.v2", "a", "snow flake", "\xC3\xA9toile"}) {
    std::string why;
    EXPECT_TRUE(vengine::IsSafeImageName(name, &why)) << name << ": " << why;
  }
}

TEST(ImageNames, LogLinesShowControlCharactersEscaped) {
  Engine engine(64, 48, 1);
  engine.Archive->LoadImage("a b\n", 1, 2, 3);
  EXPECT_EQ(engine.Log().Lines(), (std::vector<std::string>{"LoadImage a\\x20b\\x0A 1 2 3"}));
}

}  // namespace
