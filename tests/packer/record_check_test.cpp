// --check: the filter's own loader against the alpha the packer meant to
// store; a record that lies is caught before it reaches the filter.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "engine/engine.h"
#include "engine/image_record.h"
#include "packer_test_helpers.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "plugin/filter_state.h"
#include "png_samples.h"
#include "tools/packer/record_check.h"

namespace {

constexpr int32_t kWidth = 4;
constexpr int32_t kHeight = 3;

vengine::EncodedAlphaImage GoodImage() {
  std::vector<uint8_t> alpha;
  for (int i = 0; i < kWidth * kHeight; ++i) alpha.push_back(static_cast<uint8_t>(i * 23));
  return *vengine::EncodeAlphaRecord(alpha.data(), kWidth, kHeight);
}

// Rewrites one header word of a record.
std::vector<uint8_t> WithWord(std::vector<uint8_t> record, size_t offset, uint32_t value) {
  vengine::WriteWordLE(&record[offset], value);
  return record;
}

TEST(RecordCheck, SoundRecordPassesAndLeavesNoFilterBehind) {
  const vengine::EncodedAlphaImage image = GoodImage();
  const int64_t blocksBefore = PlatformLiveHeapBlocks();
  std::string error;
  EXPECT_TRUE(packer::CheckRecordThroughFilter(image.record, kWidth, kHeight, image.quantised, &error)) << error;
  EXPECT_EQ(gState, nullptr);
  EXPECT_EQ(PlatformLiveHeapBlocks(), blocksBefore);
}

struct CheckFault {
  const char* label;
  std::function<std::vector<uint8_t>(std::vector<uint8_t>)> record;     // from the good record
  std::function<std::vector<uint8_t>(std::vector<uint8_t>)> expected;   // from the good alpha
  const char* reason;
};

// Printed by its label in test output.
void PrintTo(const CheckFault& c, std::ostream* os) { *os << c.label; }

std::vector<uint8_t> Same(std::vector<uint8_t> bytes) { return bytes; }

std::vector<CheckFault> CheckFaults() {
  return {
      {"AlphaDiffersAtOnePixel", Same,
       [](std::vector<uint8_t> alpha) {
         alpha[1 * kWidth + 2] ^= 0x10;
         return alpha;
       },
       "first at pixel 2,1"},
      // Another record of the same pixel count, so that only the decoded
      // bytes can tell: every pixel opaque.
      {"RecordOfOtherAlpha",
       [](std::vector<uint8_t>) {
         std::vector<uint8_t> opaque(kWidth * kHeight, 255);
         return vengine::EncodeAlphaRecord(opaque.data(), kWidth, kHeight)->record;
       },
       Same, "the filter decodes other alpha than was packed"},
      {"HeaderSwapsWidthAndHeight",
       [](std::vector<uint8_t> r) { return WithWord(WithWord(std::move(r), 20, kHeight), 24, kWidth); }, Same,
       "the record says 3x4, the image is 4x3"},
      {"HeaderWidthZero", [](std::vector<uint8_t> r) { return WithWord(std::move(r), 20, 0); }, Same,
       "the record says 0x3"},
      {"ExpectedAlphaOfAnotherSize", Same,
       [](std::vector<uint8_t> alpha) {
         alpha.pop_back();
         return alpha;
       },
       "do not match the 11 alpha bytes"},
      {"RecordCutShort",
       [](std::vector<uint8_t> r) {
         r.pop_back();
         return r;
       },
       Same, "its header says"},
      {"RecordWithTrailingByte",
       [](std::vector<uint8_t> r) {
         r.push_back(0);
         return r;
       },
       Same, "its header says"},
      {"ShorterThanTheHeader",
       [](std::vector<uint8_t> r) {
         r.resize(20);
         return r;
       },
       Same, "shorter than its 28-byte header"},
      {"PackedDataBroken",
       [](std::vector<uint8_t> r) {
         r[r.size() - 1] ^= 0xFF;  // the stream's checksum
         return r;
       },
       Same, "the engine refuses the record"},
      {"BitCountTooSmallForTheStream",
       [](std::vector<uint8_t> r) { return WithWord(std::move(r), 16, 1); }, Same,
       "the engine refuses the record"},
  };
}

class RecordCheckFaultTest : public ::testing::TestWithParam<CheckFault> {};

TEST_P(RecordCheckFaultTest, FailsWithItsReasonAndCleansUp) {
  const CheckFault& fault = GetParam();
  const vengine::EncodedAlphaImage image = GoodImage();
  const std::vector<uint8_t> record = fault.record(image.record);
  const std::vector<uint8_t> expected = fault.expected(image.quantised);
  const int64_t blocksBefore = PlatformLiveHeapBlocks();
  std::string error;
  EXPECT_FALSE(packer::CheckRecordThroughFilter(record, kWidth, kHeight, expected, &error));
  EXPECT_NE(error.find(fault.reason), std::string::npos) << "error: " << error;
  EXPECT_EQ(gState, nullptr);
  EXPECT_EQ(PlatformLiveHeapBlocks(), blocksBefore);
}

INSTANTIATE_TEST_SUITE_P(Packer, RecordCheckFaultTest, ::testing::ValuesIn(CheckFaults()),
                         [](const ::testing::TestParamInfo<CheckFault>& info) { return std::string(info.param.label); });

TEST(RecordCheck, RefusesWhileAFilterIsLive) {
  vengine::Engine engine(64, 48, 1);
  ASSERT_EQ(CreateFilter(&engine), 0);
  const vengine::EncodedAlphaImage image = GoodImage();
  std::string error;
  EXPECT_FALSE(packer::CheckRecordThroughFilter(image.record, kWidth, kHeight, image.quantised, &error));
  EXPECT_NE(error.find("already running"), std::string::npos) << error;
  EXPECT_NE(gState, nullptr) << "the live filter must be left alone";
  EXPECT_EQ(DeleteFilter(), 0);
}

TEST(RecordCheck, PackerWithCheckKeepsEveryRecordThatPasses) {
  png_samples::TempFolder pngs;
  png_samples::TempFolder records;
  for (int i = 0; i < 3; ++i) {
    png_samples::PngSample sample;
    sample.width = 5 + i;
    sample.height = 3;
    sample.colourType = png_samples::ColourType::GreyAlpha;
    for (int p = 0; p < sample.width * sample.height; ++p) {
      sample.samples.push_back(static_cast<uint16_t>(p * 9));
      sample.samples.push_back(static_cast<uint16_t>((p * 41 + i * 13) % 256));
    }
    ASSERT_TRUE(png_samples::WritePngSample(pngs.File("f" + std::to_string(i) + ".png"), sample));
  }
  const PackerRun run = RunPackerCaptured({"--check", "--dir", pngs.Path(), "--out", records.Path()});
  ASSERT_EQ(run.exitCode, packer::kExitSuccess) << run.err;
  EXPECT_EQ(records.Entries(), (std::vector<std::string>{"f0.alpha", "f1.alpha", "f2.alpha"}));
  size_t checked = 0;
  for (size_t at = run.out.find(", checked\n"); at != std::string::npos; at = run.out.find(", checked\n", at + 1)) {
    ++checked;
  }
  EXPECT_EQ(checked, 3u) << run.out;
  EXPECT_EQ(gState, nullptr);
}

}  // namespace
