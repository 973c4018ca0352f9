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

}  // namespace
