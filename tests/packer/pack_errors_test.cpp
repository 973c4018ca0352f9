// Broken inputs and outputs: a clear message naming the file, a non-zero
// exit code, and no output file (nor a leftover temporary one).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "packer_test_helpers.h"
#include "png_samples.h"

namespace {

using png_samples::ColourType;
using png_samples::PngSample;
using png_samples::TempFolder;

PngSample GoodSample() {
  PngSample sample;
  sample.width = 24;
  sample.height = 24;
  sample.colourType = ColourType::Rgba;
  for (int i = 0; i < 24 * 24 * 4; ++i) sample.samples.push_back(static_cast<uint16_t>((i * 7919) % 256));
  return sample;
}

std::vector<uint8_t> GoodPngBytes() {
  TempFolder folder;
  const std::string path = folder.File("good.png");
  EXPECT_TRUE(png_samples::WritePngSample(path, GoodSample()));
  return png_samples::ReadFileBytes(path);
}

// The offset of the first byte of the named chunk's data.
size_t ChunkData(const std::vector<uint8_t>& png, const std::string& type) {
  for (size_t at = 8; at + 8 <= png.size();) {
    const size_t length = (size_t{png[at]} << 24) | (size_t{png[at + 1]} << 16) | (size_t{png[at + 2]} << 8) |
                          png[at + 3];
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == type) return at + 8;
    at += 12 + length;
  }
  return png.size();
}

struct InputFault {
  const char* label;
  // Writes the input file (or nothing) into the folder; returns its path.
  std::function<std::string(const TempFolder&)> makeInput;
  std::vector<std::string> extraArgs;
  const char* reason;
};

// Printed by its label in test output.
void PrintTo(const InputFault& c, std::ostream* os) { *os << c.label; }

std::vector<InputFault> InputFaults() {
  return {
      {"NotAPng",
       [](const TempFolder& f) {
         png_samples::WriteFileBytes(f.File("in.png"), {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0});
         return f.File("in.png");
       },
       {}, "not a PNG file"},
      {"EmptyFile",
       [](const TempFolder& f) {
         png_samples::WriteFileBytes(f.File("in.png"), {});
         return f.File("in.png");
       },
       {}, "not a PNG file"},
      {"SignatureOnly",
       [](const TempFolder& f) {
         std::vector<uint8_t> png = GoodPngBytes();
         png.resize(8);
         png_samples::WriteFileBytes(f.File("in.png"), png);
         return f.File("in.png");
       },
       {}, "broken PNG"},
      {"TruncatedInTheImageData",
       [](const TempFolder& f) {
         std::vector<uint8_t> png = GoodPngBytes();
         png.resize(ChunkData(png, "IDAT") + 20);
         png_samples::WriteFileBytes(f.File("in.png"), png);
         return f.File("in.png");
       },
       {}, "broken PNG"},
      {"TruncatedInTheHeader",
       [](const TempFolder& f) {
         std::vector<uint8_t> png = GoodPngBytes();
         png.resize(20);
         png_samples::WriteFileBytes(f.File("in.png"), png);
         return f.File("in.png");
       },
       {}, "broken PNG"},
      {"CorruptImageData",
       [](const TempFolder& f) {
         std::vector<uint8_t> png = GoodPngBytes();
         png[ChunkData(png, "IDAT") + 5] ^= 0x55;
         png_samples::WriteFileBytes(f.File("in.png"), png);
         return f.File("in.png");
       },
       {}, "in.png"},
      {"MissingFile", [](const TempFolder& f) { return f.File("in.png"); }, {},
       "cannot open: No such file or directory"},
      {"InputIsAFolder",
       [](const TempFolder& f) {
         std::filesystem::create_directory(f.File("in.png"));
         return f.File("in.png");
       },
       {}, "in.png"},
      {"NoAlphaChannel",
       [](const TempFolder& f) {
         PngSample grey;
         grey.width = 2;
         grey.height = 2;
         grey.samples = {1, 2, 3, 4};
         png_samples::WritePngSample(f.File("in.png"), grey);
         return f.File("in.png");
       },
       {"--alpha-from", "alpha"}, "no alpha channel"},
  };
}

class PackInputFaultTest : public ::testing::TestWithParam<InputFault> {};

TEST_P(PackInputFaultTest, ExitsWithInputErrorAndWritesNothing) {
  const InputFault& fault = GetParam();
  TempFolder folder;
  const std::string input = fault.makeInput(folder);
  const std::vector<std::string> before = folder.Entries();
  const std::string output = folder.File("out.alpha");
  std::vector<std::string> args = {input, "-o", output};
  args.insert(args.end(), fault.extraArgs.begin(), fault.extraArgs.end());

  const PackerRun run = RunPackerCaptured(args);
  EXPECT_EQ(run.exitCode, packer::kExitInputError);
  EXPECT_NE(run.err.find("snow-pack: " + input + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(fault.reason), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(folder.Entries(), before) << "an output or temporary file was left";
}

TEST_P(PackInputFaultTest, LeavesAnEarlierRecordAsItWas) {
  const InputFault& fault = GetParam();
  TempFolder folder;
  const std::string input = fault.makeInput(folder);
  const std::string output = folder.File("out.alpha");
  const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
  png_samples::WriteFileBytes(output, earlier);
  std::vector<std::string> args = {input, "-o", output};
  args.insert(args.end(), fault.extraArgs.begin(), fault.extraArgs.end());

  EXPECT_EQ(RunPackerCaptured(args).exitCode, packer::kExitInputError);
  EXPECT_EQ(png_samples::ReadFileBytes(output), earlier);
}

INSTANTIATE_TEST_SUITE_P(Packer, PackInputFaultTest, ::testing::ValuesIn(InputFaults()),
                         [](const ::testing::TestParamInfo<InputFault>& info) { return std::string(info.param.label); });

struct OutputFault {
  const char* label;
  // Prepares the folder; returns the output path to give (the input is
  // folder/in.png, a good PNG).
  std::function<std::string(const TempFolder&)> makeOutput;
  const char* reason;
};

// Printed by its label in test output.
void PrintTo(const OutputFault& c, std::ostream* os) { *os << c.label; }

std::vector<OutputFault> OutputFaults() {
  return {
      {"FolderMissing", [](const TempFolder& f) { return f.File("nowhere/out.alpha"); },
       "cannot write in"},
      {"ParentIsAFile",
       [](const TempFolder& f) {
         png_samples::WriteFileBytes(f.File("plain"), {'x'});
         return f.File("plain/out.alpha");
       },
       "cannot write in"},
      // Outputs that are not regular files are refused before anything is
      // read or written: a rename would put a regular file in their place.
      {"OutputIsAFolder",
       [](const TempFolder& f) {
         std::filesystem::create_directory(f.File("out.alpha"));
         return f.File("out.alpha");
       },
       "is a folder"},
      {"OutputIsAFifo",
       [](const TempFolder& f) {
         EXPECT_EQ(mkfifo(f.File("out.alpha").c_str(), 0644), 0);
         return f.File("out.alpha");
       },
       "is not a regular file (a device, FIFO or socket)"},
      {"OutputIsASymbolicLink",
       [](const TempFolder& f) {
         png_samples::WriteFileBytes(f.File("target.alpha"), {'o', 'l', 'd'});
         std::filesystem::create_symlink(f.File("target.alpha"), f.File("out.alpha"));
         return f.File("out.alpha");
       },
       "is a symbolic link"},
      {"OutputIsTheInput", [](const TempFolder& f) { return f.File("in.png"); }, "is the input itself"},
  };
}

class PackOutputFaultTest : public ::testing::TestWithParam<OutputFault> {};

TEST_P(PackOutputFaultTest, ExitsWithOutputErrorAndLeavesNoFile) {
  const OutputFault& fault = GetParam();
  TempFolder folder;
  const std::string input = folder.File("in.png");
  ASSERT_TRUE(png_samples::WritePngSample(input, GoodSample()));
  const std::vector<uint8_t> inputBytes = png_samples::ReadFileBytes(input);
  const std::string output = fault.makeOutput(folder);
  const std::vector<std::string> before = folder.Entries();

  const PackerRun run = RunPackerCaptured({input, "-o", output, "--check"});
  EXPECT_EQ(run.exitCode, packer::kExitOutputError);
  EXPECT_NE(run.err.find("snow-pack: " + output + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(fault.reason), std::string::npos) << run.err;
  EXPECT_EQ(folder.Entries(), before) << "an output or temporary file was left";
  if (std::filesystem::exists(folder.File("target.alpha"))) {
    EXPECT_EQ(png_samples::ReadFileBytes(folder.File("target.alpha")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
  EXPECT_EQ(png_samples::ReadFileBytes(input), inputBytes);
  if (std::filesystem::is_directory(output)) {
    EXPECT_TRUE(std::filesystem::is_empty(output));
  }
}

INSTANTIATE_TEST_SUITE_P(Packer, PackOutputFaultTest, ::testing::ValuesIn(OutputFaults()),
                         [](const ::testing::TestParamInfo<OutputFault>& info) { return std::string(info.param.label); });

// The output is looked at before the image is decoded: a folder that
// cannot take the record is reported even for an input that is no PNG.
TEST(PackOutputFault, OutputIsCheckedBeforeTheInputIsRead) {
  TempFolder folder;
  const std::string input = folder.File("in.png");
  png_samples::WriteFileBytes(input, {'n', 'o', 't'});
  const PackerRun run = RunPackerCaptured({input, "-o", folder.File("nowhere/out.alpha")});
  EXPECT_EQ(run.exitCode, packer::kExitOutputError) << run.err;
  EXPECT_NE(run.err.find("cannot write in"), std::string::npos) << run.err;
}

TEST(PackOutputFault, ReadOnlyFolderIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempFolder folder;
  const std::string input = folder.File("in.png");
  ASSERT_TRUE(png_samples::WritePngSample(input, GoodSample()));
  const std::string locked = folder.File("locked");
  std::filesystem::create_directory(locked);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  const PackerRun run = RunPackerCaptured({input, "-o", locked + "/out.alpha"});
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(run.exitCode, packer::kExitOutputError);
  EXPECT_NE(run.err.find(locked + "/out.alpha: cannot write in"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST(PackFolderFaults, BrokenImageAmongGoodOnesFailsAloneAndIsCounted) {
  TempFolder pngs;
  TempFolder records;
  ASSERT_TRUE(png_samples::WritePngSample(pngs.File("a.png"), GoodSample()));
  std::vector<uint8_t> truncated = GoodPngBytes();
  truncated.resize(truncated.size() / 2);
  png_samples::WriteFileBytes(pngs.File("b.png"), truncated);
  ASSERT_TRUE(png_samples::WritePngSample(pngs.File("c.png"), GoodSample()));

  const PackerRun run = RunPackerCaptured({"--dir", pngs.Path(), "--out", records.Path()});
  EXPECT_EQ(run.exitCode, packer::kExitInputError);
  EXPECT_NE(run.err.find(pngs.File("b.png") + ": broken PNG"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("packed 2 of 3 images into " + records.Path() + "; 1 failed"), std::string::npos)
      << run.err;
  EXPECT_EQ(records.Entries(), (std::vector<std::string>{"a.alpha", "c.alpha"}));
}

TEST(PackFolderFaults, TwoPngsOfOneNameDoNotOverwriteEachOther) {
  TempFolder pngs;
  TempFolder records;
  ASSERT_TRUE(png_samples::WritePngSample(pngs.File("flake.PNG"), GoodSample()));
  ASSERT_TRUE(png_samples::WritePngSample(pngs.File("flake.png"), GoodSample()));
  const PackerRun run = RunPackerCaptured({"--dir", pngs.Path(), "--out", records.Path()});
  EXPECT_EQ(run.exitCode, packer::kExitInputError);
  EXPECT_NE(run.err.find("would replace " + records.File("flake.alpha")), std::string::npos) << run.err;
  EXPECT_EQ(records.Entries(), std::vector<std::string>{"flake.alpha"});
}

struct FolderFault {
  const char* label;
  // Returns {--dir, --out}.
  std::function<std::pair<std::string, std::string>(const TempFolder&)> make;
  int exitCode;
  const char* reason;
};

// Printed by its label in test output.
void PrintTo(const FolderFault& c, std::ostream* os) { *os << c.label; }

class PackFolderFaultTest : public ::testing::TestWithParam<FolderFault> {};

TEST_P(PackFolderFaultTest, IsRefusedWithItsReason) {
  const FolderFault& fault = GetParam();
  TempFolder folder;
  const auto [in, out] = fault.make(folder);
  const PackerRun run = RunPackerCaptured({"--dir", in, "--out", out});
  EXPECT_EQ(run.exitCode, fault.exitCode);
  EXPECT_NE(run.err.find(fault.reason), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Packer, PackFolderFaultTest,
    ::testing::Values(
        FolderFault{"InputFolderMissing",
                    [](const TempFolder& f) { return std::make_pair(f.File("none"), f.File("out")); },
                    packer::kExitInputError, "none: not a folder"},
        FolderFault{"NoPngs",
                    [](const TempFolder& f) {
                      std::filesystem::create_directory(f.File("in"));
                      png_samples::WriteFileBytes(f.File("in/readme.txt"), {'x'});
                      return std::make_pair(f.File("in"), f.File("out"));
                    },
                    packer::kExitInputError, "in: no .png files"},
        FolderFault{"OutputIsAFile",
                    [](const TempFolder& f) {
                      std::filesystem::create_directory(f.File("in"));
                      png_samples::WritePngSample(f.File("in/a.png"), GoodSample());
                      png_samples::WriteFileBytes(f.File("out"), {'x'});
                      return std::make_pair(f.File("in"), f.File("out"));
                    },
                    packer::kExitOutputError, "out: cannot make the output folder"}),
    [](const ::testing::TestParamInfo<FolderFault>& info) { return std::string(info.param.label); });

TEST(PackFolder, MakesAMissingOutputFolder) {
  TempFolder folder;
  std::filesystem::create_directory(folder.File("in"));
  ASSERT_TRUE(png_samples::WritePngSample(folder.File("in/a.png"), GoodSample()));
  const PackerRun run = RunPackerCaptured({"--dir", folder.File("in"), "--out", folder.File("new/records")});
  EXPECT_EQ(run.exitCode, packer::kExitSuccess) << run.err;
  EXPECT_EQ(folder.Entries("new/records"), std::vector<std::string>{"a.alpha"});
}

}  // namespace
