// Every colour type and bit depth of PNG, and every choice of channel, into
// the alpha that the record holds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "packer_test_helpers.h"
#include "png_samples.h"
#include "tools/packer/pack_image.h"

namespace {

using png_samples::ColourType;
using png_samples::PngSample;
using vengine::AlphaSource;

uint8_t Luma(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint8_t>((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
}

struct ColourCase {
  const char* label;
  PngSample png;
  AlphaSource source;
  bool invert;
  int32_t channelsRead;             // as the engine's reader delivers the file
  std::vector<uint8_t> alphaBefore;  // before quantisation
};

// Printed by its label in test output.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.label; }

PngSample Sample(int32_t width, int32_t height, ColourType type, int bitDepth, std::vector<uint16_t> samples) {
  PngSample sample;
  sample.width = width;
  sample.height = height;
  sample.colourType = type;
  sample.bitDepth = bitDepth;
  sample.samples = std::move(samples);
  return sample;
}

PngSample WithPalette(PngSample sample, std::vector<png_samples::PaletteEntry> palette,
                      std::vector<uint8_t> transparency = {}) {
  sample.palette = std::move(palette);
  sample.transparency = std::move(transparency);
  return sample;
}

const std::vector<png_samples::PaletteEntry> kPalette = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {40, 90, 160}};

// Pixels (255,0,0), (0,255,0), (0,0,255), (100,150,200) in 8 bits.
const std::vector<uint16_t> kRgbPixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 100, 150, 200};

std::vector<ColourCase> ColourCases() {
  return {
      {"Grey8Auto", Sample(4, 1, ColourType::Grey, 8, {0, 51, 128, 255}), AlphaSource::Auto, false, 1,
       {0, 51, 128, 255}},
      {"Grey8RowsInOrder", Sample(3, 2, ColourType::Grey, 8, {0, 50, 100, 150, 200, 250}), AlphaSource::Auto, false, 1,
       {0, 50, 100, 150, 200, 250}},
      {"Grey8Inverted", Sample(4, 1, ColourType::Grey, 8, {0, 51, 128, 255}), AlphaSource::Auto, true, 1,
       {255, 204, 127, 0}},
      {"Grey1Bit", Sample(4, 1, ColourType::Grey, 1, {0, 1, 1, 0}), AlphaSource::Auto, false, 1, {0, 255, 255, 0}},
      {"Grey4Bit", Sample(4, 1, ColourType::Grey, 4, {0, 3, 8, 15}), AlphaSource::Auto, false, 1, {0, 51, 136, 255}},
      // A 16-bit grey mask must give the same alpha as the same mask in 8
      // bits: its samples are brightness levels, not linear light.
      {"Grey16Auto", Sample(4, 1, ColourType::Grey, 16, {0x0000, 0x3333, 0x8080, 0xFFFF}), AlphaSource::Auto, false,
       1, {0, 51, 128, 255}},
      {"Rgb16Red", Sample(2, 1, ColourType::Rgb, 16, {0x8080, 0x0000, 0xFFFF, 0x3333, 0x1111, 0x2222}),
       AlphaSource::Red, false, 3, {128, 51}},
      {"GreyAlpha8Auto", Sample(4, 1, ColourType::GreyAlpha, 8, {200, 0, 10, 64, 255, 191, 0, 255}), AlphaSource::Auto,
       false, 2, {0, 64, 191, 255}},
      {"GreyAlpha8Luma", Sample(4, 1, ColourType::GreyAlpha, 8, {200, 0, 10, 64, 255, 191, 0, 255}), AlphaSource::Luma,
       false, 2, {200, 10, 255, 0}},
      {"GreyAlpha16Auto",
       Sample(4, 1, ColourType::GreyAlpha, 16, {0x1234, 0x0000, 0xFFFF, 0x4040, 0x0000, 0xC0C0, 0x8000, 0xFFFF}),
       AlphaSource::Auto, false, 2, {0, 64, 192, 255}},
      {"Rgb8Auto", Sample(4, 1, ColourType::Rgb, 8, kRgbPixels), AlphaSource::Auto, false, 3,
       {Luma(255, 0, 0), Luma(0, 255, 0), Luma(0, 0, 255), Luma(100, 150, 200)}},
      {"Rgb8Red", Sample(4, 1, ColourType::Rgb, 8, kRgbPixels), AlphaSource::Red, false, 3, {255, 0, 0, 100}},
      {"Rgb8Green", Sample(4, 1, ColourType::Rgb, 8, kRgbPixels), AlphaSource::Green, false, 3, {0, 255, 0, 150}},
      {"Rgb8Blue", Sample(4, 1, ColourType::Rgb, 8, kRgbPixels), AlphaSource::Blue, false, 3, {0, 0, 255, 200}},
      {"Rgba8Auto", Sample(2, 1, ColourType::Rgba, 8, {10, 20, 30, 99, 250, 240, 230, 17}), AlphaSource::Auto, false,
       4, {99, 17}},
      {"Rgba8Luma", Sample(2, 1, ColourType::Rgba, 8, {10, 20, 30, 99, 250, 240, 230, 17}), AlphaSource::Luma, false,
       4, {Luma(10, 20, 30), Luma(250, 240, 230)}},
      {"Rgba8AlphaInverted", Sample(2, 1, ColourType::Rgba, 8, {10, 20, 30, 99, 250, 240, 230, 17}),
       AlphaSource::Alpha, true, 4, {156, 238}},
      {"Rgba16Auto", Sample(2, 1, ColourType::Rgba, 16, {0xFFFF, 0, 0, 0x6666, 0, 0, 0xFFFF, 0xFFFF}),
       AlphaSource::Auto, false, 4, {102, 255}},
      {"PaletteAuto", WithPalette(Sample(4, 1, ColourType::Palette, 8, {0, 1, 2, 3}), kPalette), AlphaSource::Auto,
       false, 3, {0, 255, Luma(255, 0, 0), Luma(40, 90, 160)}},
      // tRNS gives alpha to the first two entries; the others are opaque.
      {"PaletteTransparencyAuto",
       WithPalette(Sample(4, 1, ColourType::Palette, 8, {0, 1, 2, 3}), kPalette, {0, 128}), AlphaSource::Auto,
       false, 4, {0, 128, 255, 255}},
      {"PaletteTransparencyGreen",
       WithPalette(Sample(4, 1, ColourType::Palette, 8, {3, 2, 1, 0}), kPalette, {0, 128}), AlphaSource::Green,
       false, 4, {90, 0, 255, 0}},
      {"Palette2BitTransparency",
       WithPalette(Sample(4, 1, ColourType::Palette, 2, {3, 2, 1, 0}), kPalette, {7, 66, 200, 250}),
       AlphaSource::Auto, false, 4, {250, 200, 66, 7}},
  };
}

class PackColourTypeTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PackColourTypeTest, RecordHoldsTheChosenChannelQuantised) {
  const ColourCase& c = GetParam();
  png_samples::TempFolder folder;
  const std::string path = folder.File("image.png");
  ASSERT_TRUE(png_samples::WritePngSample(path, c.png));

  std::string error;
  const std::optional<packer::PackedImage> packed = packer::PackPngImage(path, c.source, c.invert, &error);
  ASSERT_TRUE(packed.has_value()) << error;
  EXPECT_EQ(packed->width, c.png.width);
  EXPECT_EQ(packed->height, c.png.height);
  EXPECT_EQ(packed->channels, c.channelsRead);
  EXPECT_EQ(packed->encoded.quantised, NearestCodedAlpha(c.alphaBefore));

  // The record decodes (by the engine's reference decoder) to that alpha.
  const std::optional<std::vector<uint8_t>> decoded =
      vengine::DecodeAlphaRecord(packed->encoded.record.data(), packed->encoded.record.size(), &error);
  ASSERT_TRUE(decoded.has_value()) << error;
  EXPECT_EQ(*decoded, packed->encoded.quantised);
}

INSTANTIATE_TEST_SUITE_P(Packer, PackColourTypeTest, ::testing::ValuesIn(ColourCases()),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.label); });

TEST(PackPngImage, AlphaAskedOfAnImageWithoutItNamesTheFile) {
  png_samples::TempFolder folder;
  const std::string path = folder.File("grey.png");
  ASSERT_TRUE(png_samples::WritePngSample(path, Sample(2, 1, ColourType::Grey, 8, {1, 2})));
  std::string error;
  EXPECT_FALSE(packer::PackPngImage(path, AlphaSource::Alpha, false, &error).has_value());
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("no alpha channel"), std::string::npos) << error;
}

TEST(PackPngImage, InvertTurnsEveryByteAround) {
  std::vector<uint8_t> alpha = {0, 1, 127, 128, 254, 255};
  packer::InvertAlpha(&alpha);
  EXPECT_EQ(alpha, (std::vector<uint8_t>{255, 254, 128, 127, 1, 0}));
}

}  // namespace
