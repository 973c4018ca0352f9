// The snow-pack program itself: exit codes, where messages go, and the
// record it writes.
#include <gtest/gtest.h>
#include <string>

#include "packer_test_helpers.h"
#include "png_samples.h"
#include "tools/packer/pack_image.h"

namespace {

using png_samples::TempFolder;

png_samples::PngSample SmallSample() {
  png_samples::PngSample sample;
  sample.width = 6;
  sample.height = 2;
  sample.colourType = png_samples::ColourType::GreyAlpha;
  for (int i = 0; i < 12; ++i) {
    sample.samples.push_back(static_cast<uint16_t>(i * 20));
    sample.samples.push_back(static_cast<uint16_t>(i * 21 + 3));
  }
  return sample;
}

TEST(PackerProgram, HelpGoesToStdoutAndExitsZero) {
  const ProgramRun run = RunProgram({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("Usage: snow-pack"), std::string::npos);
  EXPECT_NE(run.out.find("Exit codes:"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST(PackerProgram, WrongCommandLineExitsTwoWithOneLine) {
  const ProgramRun run = RunProgram({});
  EXPECT_EQ(run.exitCode, packer::kExitUsage);
  EXPECT_EQ(run.err, "snow-pack: no input PNG given (see snow-pack --help)\n");
  EXPECT_EQ(run.out, "");
}

TEST(PackerProgram, VersionAndFolderInputs) {
  const ProgramRun version = RunProgram({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("snow-pack ") + SNOW_VERSION + "\n");
  TempFolder folder;
  const ProgramRun run = RunProgram({folder.File(""), "-o", folder.File("x.alpha")});
  EXPECT_EQ(run.exitCode, packer::kExitInputError);
  EXPECT_NE(run.err.find(": is a folder"), std::string::npos) << run.err;
}

TEST(PackerProgram, PacksAndChecksNextToTheInputByDefault) {
  TempFolder folder;
  const std::string input = folder.File("flake.png");
  ASSERT_TRUE(png_samples::WritePngSample(input, SmallSample()));
  const ProgramRun run = RunProgram({"--check", input});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(input + " -> " + folder.File("flake.alpha") + ": 6x2 grey+alpha"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(", checked"), std::string::npos) << run.out;

  std::string error;
  const std::optional<packer::PackedImage> packed =
      packer::PackPngImage(input, vengine::AlphaSource::Auto, false, &error);
  ASSERT_TRUE(packed.has_value()) << error;
  EXPECT_EQ(png_samples::ReadFileBytes(folder.File("flake.alpha")), packed->encoded.record);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"flake.alpha", "flake.png"}));
}

TEST(PackerProgram, BrokenInputExitsOneNamingTheFile) {
  TempFolder folder;
  const std::string input = folder.File("notes.png");
  png_samples::WriteFileBytes(input, {'h', 'e', 'l', 'l', 'o', '\n'});
  const ProgramRun run = RunProgram({input});
  EXPECT_EQ(run.exitCode, packer::kExitInputError);
  EXPECT_EQ(run.err, "snow-pack: " + input + ": not a PNG file\n");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"notes.png"});
}

TEST(PackerProgram, WarnsWhenScriptsCouldNotLoadTheRecord) {
  TempFolder folder;
  const std::string input = folder.File("flake.png");
  ASSERT_TRUE(png_samples::WritePngSample(input, SmallSample()));
  const ProgramRun other = RunProgram({input, "-o", folder.File("flake.bin")});
  EXPECT_EQ(other.exitCode, 0) << other.err;
  EXPECT_NE(other.err.find("warning: " + folder.File("flake.bin") + ": the archive only finds records named"),
            std::string::npos)
      << other.err;
  const ProgramRun dotted = RunProgram({input, "-o", folder.File("flake..alpha")});
  EXPECT_EQ(dotted.exitCode, 0) << dotted.err;
  EXPECT_NE(dotted.err.find("warning: " + folder.File("flake..alpha") + ": scripts cannot load \"flake.\""),
            std::string::npos)
      << dotted.err;
}

// An image for the packer's messages: every pixel from one function of
// its index, in the channels of the colour type.
png_samples::PngSample SampleOf(png_samples::ColourType type, int32_t width, int32_t height,
                                std::vector<uint16_t> (*pixel)(int)) {
  png_samples::PngSample sample;
  sample.width = width;
  sample.height = height;
  sample.colourType = type;
  for (int i = 0; i < width * height; ++i)
    for (uint16_t value : pixel(i)) sample.samples.push_back(value);
  return sample;
}

struct MessageCase {
  const char* label;
  png_samples::PngSample sample;
  std::vector<std::string> options;  // before the input
  int exitCode;
  bool onStderr;            // where `said` is looked for
  const char* said;
  const char* notSaid;      // null, or what neither stream holds
};

std::vector<MessageCase> MessageCases() {
  using png_samples::ColourType;
  const auto greyRamp = [](int i) { return std::vector<uint16_t>{static_cast<uint16_t>(i * 9 % 256)}; };
  const auto opaqueRamp = [](int i) {
    const auto v = static_cast<uint16_t>(i * 9 % 256);
    return std::vector<uint16_t>{v, v, v, 255};
  };
  const auto blueFlake = [](int i) {
    return std::vector<uint16_t>{40, 60, 255, static_cast<uint16_t>(i * 9 % 256)};
  };
  const auto greyFlake = [](int i) {
    return std::vector<uint16_t>{200, 200, 200, static_cast<uint16_t>(i * 9 % 256)};
  };
  const auto clear = [](int) { return std::vector<uint16_t>{255, 255, 255, 0}; };
  return {
      {"size_names_the_limit", SampleOf(ColourType::Grey, 17000, 8, greyRamp), {}, packer::kExitInputError, true,
       "image size 17000x8 is not sane: each side 1 to 16384 pixels, and at most 67108864 pixels in all", nullptr},
      {"opaque_alpha_names_the_brightness_option", SampleOf(ColourType::Rgba, 8, 8, opaqueRamp), {}, 0, true,
       ": the alpha channel is 255 in every pixel, so the record is one flat value (as a mask it hides all the snow "
       "behind it; as a flake it is a solid square); --alpha-from luma takes the brightness instead",
       nullptr},
      {"brightness_asked_for", SampleOf(ColourType::Rgba, 8, 8, opaqueRamp), {"--alpha-from", "luma"}, 0, false,
       "alpha from luma", "flat value"},
      {"clear_alpha", SampleOf(ColourType::Rgba, 4, 4, clear), {}, 0, true,
       "the alpha channel is 0 in every pixel, so the record is one flat value (fully transparent: it shows nothing "
       "and hides nothing)",
       nullptr},
      {"colour_is_not_kept", SampleOf(ColourType::Rgba, 8, 8, blueFlake), {}, 0, false,
       "; colour is not kept (a record holds alpha only: flakes draw white)", "flat value"},
      {"grey_has_no_colour_to_lose", SampleOf(ColourType::Rgba, 8, 8, greyFlake), {}, 0, false, "alpha from alpha",
       "colour is not kept"},
  };
}

class PackerTells : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PackerTells, WhatTheRecordWillDo) {
  const MessageCase& c = GetParam();
  TempFolder folder;
  const std::string input = folder.File("image.png");
  ASSERT_TRUE(png_samples::WritePngSample(input, c.sample));
  std::vector<std::string> args = c.options;
  args.push_back(input);
  const ProgramRun run = RunProgram(args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_NE((c.onStderr ? run.err : run.out).find(c.said), std::string::npos) << run.out << run.err;
  if (c.notSaid != nullptr) {
    EXPECT_EQ((run.out + run.err).find(c.notSaid), std::string::npos) << run.out << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Messages, PackerTells, ::testing::ValuesIn(MessageCases()),
                         [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.label; });

}  // namespace
