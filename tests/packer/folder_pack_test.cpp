// A folder of PNGs of every kind packs into records that the filter loads
// into its flake image slots, each slot holding exactly the alpha that the
// packer quantised.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/script_args.h"
#include "filter_fixture.h"
#include "packer_test_helpers.h"
#include "plugin/filter_state.h"
#include "png_samples.h"
#include "tools/packer/pack_image.h"

namespace {

using png_samples::ColourType;
using png_samples::PngSample;

struct NamedSample {
  std::string name;  // file name without .png
  PngSample png;
};

// Samples of w x h pixels and the given channels whose values run through
// the whole range, so that plenty of them need quantising.
PngSample Gradient(int32_t width, int32_t height, ColourType type, int channels, int bitDepth) {
  PngSample sample;
  sample.width = width;
  sample.height = height;
  sample.colourType = type;
  sample.bitDepth = bitDepth;
  const uint32_t top = (1u << bitDepth) - 1;
  const size_t count = static_cast<size_t>(width) * height * channels;
  for (size_t i = 0; i < count; ++i) {
    sample.samples.push_back(static_cast<uint16_t>((i * 37 + i / 3 * 11) % (top + 1)));
  }
  return sample;
}

std::vector<NamedSample> MixedFolder() {
  std::vector<NamedSample> samples = {
      {"grey", Gradient(7, 5, ColourType::Grey, 1, 8)},
      {"grey16", Gradient(5, 3, ColourType::Grey, 1, 16)},
      {"greyalpha", Gradient(16, 16, ColourType::GreyAlpha, 2, 8)},
      {"greyalpha16", Gradient(9, 4, ColourType::GreyAlpha, 2, 16)},
      {"rgb", Gradient(12, 3, ColourType::Rgb, 3, 8)},
      {"rgba", Gradient(32, 32, ColourType::Rgba, 4, 8)},
      {"rgba16", Gradient(3, 11, ColourType::Rgba, 4, 16)},
      {"single pixel", Gradient(1, 1, ColourType::GreyAlpha, 2, 8)},
  };
  PngSample palette = Gradient(10, 6, ColourType::Palette, 1, 4);
  for (int i = 0; i < 16; ++i) {
    palette.palette.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 13),
                               static_cast<uint8_t>(i * 7)});
  }
  samples.push_back({"palette", palette});
  for (int i = 0; i < 12; ++i) palette.transparency.push_back(static_cast<uint8_t>(i * 23 + 1));
  samples.push_back({"palette_trns", palette});
  return samples;
}

class PackedFolderLoadTest : public FilterFixture {
 protected:
  void WriteFolder(const std::vector<NamedSample>& samples) {
    for (const NamedSample& sample : samples) {
      ASSERT_TRUE(png_samples::WritePngSample(pngs_.File(sample.name + ".png"), sample.png)) << sample.name;
    }
  }

  // Loads every record into its own slot and compares each slot with the
  // alpha that packing the same PNG gives.
  void ExpectSlotsHoldThePackedAlpha(const std::vector<NamedSample>& samples, vengine::AlphaSource source,
                                     bool invert) {
    engine().Images().AddFolder(records_.Path());
    ASSERT_LE(samples.size(), static_cast<size_t>(kFlakeImageSlots));
    for (size_t slot = 0; slot < samples.size(); ++slot) {
      const std::string& name = samples[slot].name;
      std::string error;
      const std::optional<packer::PackedImage> packed =
          packer::PackPngImage(pngs_.File(name + ".png"), source, invert, &error);
      ASSERT_TRUE(packed.has_value()) << error;
      EXPECT_EQ(png_samples::ReadFileBytes(records_.File(name + ".alpha")), packed->encoded.record) << name;

      ASSERT_EQ(Run(vengine::ArgList().Num(0).Str(name).Num(static_cast<int32_t>(slot))), FILTER_OK) << name;
      const FlakeImage& image = gFlakeImages[slot];
      ASSERT_NE(image.alpha, nullptr) << name;
      ASSERT_EQ(image.width, samples[slot].png.width) << name;
      ASSERT_EQ(image.height, samples[slot].png.height) << name;
      const std::vector<uint8_t> loaded(image.alpha, image.alpha + static_cast<size_t>(image.width) * image.height);
      EXPECT_EQ(loaded, packed->encoded.quantised) << name;
    }
    EXPECT_EQ(engine().LiveImageRecords(), 0u);
  }

  png_samples::TempFolder pngs_;
  png_samples::TempFolder records_;
};

TEST_F(PackedFolderLoadTest, EveryKindOfPngLoadsAsThePackedAlpha) {
  const std::vector<NamedSample> samples = MixedFolder();
  WriteFolder(samples);
  png_samples::WriteFileBytes(pngs_.File("notes.txt"), {'h', 'i'});

  const PackerRun run = RunPackerCaptured({"--dir", pngs_.Path(), "--out", records_.Path()});
  ASSERT_EQ(run.exitCode, packer::kExitSuccess) << run.err;
  EXPECT_EQ(run.err, "");

  std::vector<std::string> expectedRecords;
  for (const NamedSample& sample : samples) {
    expectedRecords.push_back(sample.name + ".alpha");
    EXPECT_NE(run.out.find(pngs_.File(sample.name + ".png") + " -> " + records_.File(sample.name + ".alpha")),
              std::string::npos)
        << run.out;
  }
  std::sort(expectedRecords.begin(), expectedRecords.end());
  // One record for each PNG; nothing for other files, no temporary files.
  EXPECT_EQ(records_.Entries(), expectedRecords);
  EXPECT_NE(run.out.find("packed " + std::to_string(samples.size()) + " of " + std::to_string(samples.size()) +
                         " images"),
            std::string::npos)
      << run.out;

  ExpectSlotsHoldThePackedAlpha(samples, vengine::AlphaSource::Auto, false);
}

TEST_F(PackedFolderLoadTest, ChannelAndInversionApplyToEveryImage) {
  const std::vector<NamedSample> samples = {
      {"rgb", Gradient(12, 3, ColourType::Rgb, 3, 8)},
      {"rgba", Gradient(8, 8, ColourType::Rgba, 4, 8)},
  };
  WriteFolder(samples);
  const PackerRun run = RunPackerCaptured(
      {"--dir", pngs_.Path(), "--out", records_.Path(), "--alpha-from", "green", "--invert", "--quiet"});
  ASSERT_EQ(run.exitCode, packer::kExitSuccess) << run.err;
  EXPECT_EQ(run.out, "");
  ExpectSlotsHoldThePackedAlpha(samples, vengine::AlphaSource::Green, true);
}

TEST_F(PackedFolderLoadTest, RecordReplacedByARepackLoadsTheNewImage) {
  const std::vector<NamedSample> first = {{"flake", Gradient(4, 4, ColourType::GreyAlpha, 2, 8)}};
  WriteFolder(first);
  ASSERT_EQ(RunPackerCaptured({"--dir", pngs_.Path(), "--out", records_.Path()}).exitCode, packer::kExitSuccess);
  const std::vector<NamedSample> second = {{"flake", Gradient(6, 2, ColourType::Grey, 1, 8)}};
  WriteFolder(second);
  ASSERT_EQ(RunPackerCaptured({"--dir", pngs_.Path(), "--out", records_.Path()}).exitCode, packer::kExitSuccess);
  EXPECT_EQ(records_.Entries(), std::vector<std::string>{"flake.alpha"});
  ExpectSlotsHoldThePackedAlpha(second, vengine::AlphaSource::Auto, false);
}

}  // namespace

namespace {

// The report names the file's own colour type: a palette PNG reads as RGB
// or RGBA, but it is a palette.
TEST(PackReportColourType, PalettePngsAreCalledPalettes) {
  png_samples::TempFolder folder;
  const std::vector<NamedSample> samples = MixedFolder();
  for (const NamedSample& sample : samples) {
    if (sample.name != "palette" && sample.name != "palette_trns" && sample.name != "rgb") continue;
    const std::string input = folder.File(sample.name + ".png");
    ASSERT_TRUE(png_samples::WritePngSample(input, sample.png));
    const PackerRun run = RunPackerCaptured({input});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string expected = sample.name == "palette"        ? " palette, alpha from luma"
                                 : sample.name == "palette_trns" ? " palette with transparency, alpha from alpha"
                                                                 : " RGB, alpha from luma";
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
  }
}

}  // namespace
