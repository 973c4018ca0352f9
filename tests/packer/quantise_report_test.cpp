// Alpha values that the record's code cannot hold move to the nearest one
// it can, and the report counts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "packer_test_helpers.h"
#include "png_samples.h"
#include "tools/packer/pack_image.h"
#include "tools/packer/pack_report.h"

namespace {

using png_samples::ColourType;
using png_samples::PngSample;

// A grey + alpha image whose alpha bytes are the given values.
PngSample AlphaImage(int32_t width, const std::vector<uint8_t>& alpha) {
  PngSample sample;
  sample.width = width;
  sample.height = static_cast<int32_t>(alpha.size()) / width;
  sample.colourType = ColourType::GreyAlpha;
  for (uint8_t a : alpha) {
    sample.samples.push_back(77);
    sample.samples.push_back(a);
  }
  return sample;
}

std::vector<uint8_t> EveryAlphaValue() {
  std::vector<uint8_t> values;
  for (int a = 0; a < 256; ++a) values.push_back(static_cast<uint8_t>(a));
  return values;
}

packer::PackedImage Pack(const PngSample& sample, bool invert = false) {
  png_samples::TempFolder folder;
  const std::string path = folder.File("alpha.png");
  EXPECT_TRUE(png_samples::WritePngSample(path, sample));
  std::string error;
  std::optional<packer::PackedImage> packed =
      packer::PackPngImage(path, vengine::AlphaSource::Auto, invert, &error);
  EXPECT_TRUE(packed.has_value()) << error;
  return packed.value_or(packer::PackedImage{});
}

TEST(PackerQuantisation, EveryValueMovesToTheNearestCodedLevel) {
  const packer::PackedImage packed = Pack(AlphaImage(16, EveryAlphaValue()));
  ASSERT_EQ(packed.encoded.quantised.size(), 256u);
  for (int a = 0; a < 256; ++a) {
    EXPECT_EQ(packed.encoded.quantised[a], NearestCodedAlpha(static_cast<uint8_t>(a))) << "alpha " << a;
  }
}

struct MovedValue {
  uint8_t alpha;
  uint8_t coded;
};

TEST(PackerQuantisation, ValuesBetweenLevelsGoToTheNearerAndTiesToTheLower) {
  // Levels near these: 0, 5, 7, 25, 28, 127, 130, 252, 255.
  const std::vector<MovedValue> cases = {
      {1, 0}, {2, 0}, {3, 5}, {4, 5}, {6, 5}, {26, 25}, {27, 28}, {128, 127}, {129, 130}, {253, 252}, {254, 255},
      {0, 0}, {5, 5}, {127, 127}, {255, 255}};
  std::vector<uint8_t> alpha;
  for (const MovedValue& c : cases) alpha.push_back(c.alpha);
  const packer::PackedImage packed = Pack(AlphaImage(static_cast<int32_t>(alpha.size()), alpha));
  ASSERT_EQ(packed.encoded.quantised.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(packed.encoded.quantised[i], cases[i].coded) << "alpha " << int{cases[i].alpha};
  }
}

TEST(PackerQuantisation, ReportCountsTheMovedPixelsAndHowFar) {
  const packer::PackedImage packed = Pack(AlphaImage(16, EveryAlphaValue()));
  uint64_t moved = 0;
  uint64_t total = 0;
  uint32_t largest = 0;
  for (int a = 0; a < 256; ++a) {
    const uint32_t deviation = static_cast<uint32_t>(std::abs(a - NearestCodedAlpha(static_cast<uint8_t>(a))));
    if (deviation != 0) ++moved;
    total += deviation;
    largest = std::max(largest, deviation);
  }
  // The code holds exactly 100 distinct levels (0 and 255 among them), and
  // no value is more than 2 from one.
  EXPECT_EQ(moved, 156u);
  EXPECT_EQ(largest, 2u);
  const vengine::QuantiseStats& stats = packed.encoded.stats;
  EXPECT_EQ(stats.pixels, 256u);
  EXPECT_EQ(stats.pixelsMoved, moved);
  EXPECT_EQ(stats.maxDeviation, largest);
  EXPECT_EQ(stats.totalDeviation, total);

  char mean[32];
  std::snprintf(mean, sizeof mean, "%.2f", static_cast<double>(total) / static_cast<double>(moved));
  const std::string report = packer::FormatPackReport("in.png", "out.alpha", packed, packer::PackOptions{});
  EXPECT_NE(report.find("in.png -> out.alpha: 16x16 grey+alpha, alpha from alpha, 256 pixels, 156 moved by "
                        "quantisation (max 2, mean " +
                        std::string(mean) + "), " + std::to_string(packed.encoded.record.size()) + " bytes"),
            std::string::npos)
      << report;
}

TEST(PackerQuantisation, ImageOfCodedLevelsOnlyMovesNothing) {
  std::vector<uint8_t> levels(AlphaRamp, AlphaRamp + 100);
  const packer::PackedImage packed = Pack(AlphaImage(10, levels));
  EXPECT_EQ(packed.encoded.quantised, levels);
  EXPECT_EQ(packed.encoded.stats.pixelsMoved, 0u);
  EXPECT_EQ(packed.encoded.stats.maxDeviation, 0u);
  const std::string report = packer::FormatPackReport("in.png", "out.alpha", packed, packer::PackOptions{});
  EXPECT_NE(report.find("100 pixels, none moved by quantisation"), std::string::npos) << report;
}

TEST(PackerQuantisation, InvertingComesBeforeQuantising) {
  // 3 and 252 are mirror images: 3 is no level, 252 is one (and 3 -> 5).
  const packer::PackedImage inverted = Pack(AlphaImage(2, {3, 250}), true);
  EXPECT_EQ(inverted.encoded.quantised, (std::vector<uint8_t>{252, 5}));
  EXPECT_EQ(inverted.encoded.stats.pixelsMoved, 0u);
  packer::PackOptions options;
  options.invert = true;
  const std::string report = packer::FormatPackReport("in.png", "out.alpha", inverted, options);
  EXPECT_NE(report.find("alpha from alpha (inverted)"), std::string::npos) << report;
}

}  // namespace
