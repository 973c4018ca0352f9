#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/packer/pack_options.h"
#include "tools/packer/pack_run.h"

namespace {

using packer::PackOptions;
using vengine::AlphaSource;

struct ValidCommandLine {
  const char* label;
  std::vector<std::string> args;
  PackOptions expected;
};

// Printed by its label in test output.
void PrintTo(const ValidCommandLine& c, std::ostream* os) { *os << c.label; }

PackOptions Single(std::string input, std::string output = "") {
  PackOptions options;
  options.input = std::move(input);
  options.output = std::move(output);
  return options;
}

PackOptions Folder(std::string in, std::string out) {
  PackOptions options;
  options.inputDir = std::move(in);
  options.outputDir = std::move(out);
  return options;
}

template <typename Change>
PackOptions With(PackOptions options, Change change) {
  change(options);
  return options;
}

class ValidCommandLineTest : public ::testing::TestWithParam<ValidCommandLine> {};

TEST_P(ValidCommandLineTest, ParsesIntoTheOptions) {
  const ValidCommandLine& line = GetParam();
  PackOptions options;
  std::string error;
  ASSERT_TRUE(packer::ParsePackOptions(line.args, &options, &error)) << error;
  EXPECT_EQ(options.input, line.expected.input);
  EXPECT_EQ(options.output, line.expected.output);
  EXPECT_EQ(options.inputDir, line.expected.inputDir);
  EXPECT_EQ(options.outputDir, line.expected.outputDir);
  EXPECT_EQ(options.alphaSource, line.expected.alphaSource);
  EXPECT_EQ(options.invert, line.expected.invert);
  EXPECT_EQ(options.check, line.expected.check);
  EXPECT_EQ(options.quiet, line.expected.quiet);
  EXPECT_EQ(options.help, line.expected.help);
  EXPECT_EQ(options.FolderMode(), !line.expected.inputDir.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Packer, ValidCommandLineTest,
    ::testing::Values(
        ValidCommandLine{"InputOnly", {"in.png"}, Single("in.png")},
        ValidCommandLine{"ShortOutput", {"in.png", "-o", "x.alpha"}, Single("in.png", "x.alpha")},
        ValidCommandLine{"LongOutputInline", {"--output=x.alpha", "in.png"}, Single("in.png", "x.alpha")},
        ValidCommandLine{"FolderMode", {"--dir", "pngs", "--out", "records"}, Folder("pngs", "records")},
        ValidCommandLine{"FolderModeInline", {"--out=records", "--dir=pngs"}, Folder("pngs", "records")},
        ValidCommandLine{"ChannelInvertCheck",
                         {"--alpha-from", "red", "--invert", "--check", "in.png"},
                         With(Single("in.png"),
                              [](PackOptions& o) {
                                o.alphaSource = AlphaSource::Red;
                                o.invert = true;
                                o.check = true;
                              })},
        ValidCommandLine{"ChannelInline", {"--alpha-from=luma", "in.png"},
                         With(Single("in.png"), [](PackOptions& o) { o.alphaSource = AlphaSource::Luma; })},
        ValidCommandLine{"LastChannelWins", {"--alpha-from", "blue", "--alpha-from", "green", "in.png"},
                         With(Single("in.png"), [](PackOptions& o) { o.alphaSource = AlphaSource::Green; })},
        ValidCommandLine{"Quiet", {"-q", "in.png"}, With(Single("in.png"), [](PackOptions& o) { o.quiet = true; })},
        ValidCommandLine{"DashDashEndsOptions", {"--", "-odd.png"}, Single("-odd.png")},
        ValidCommandLine{"HelpAlone", {"--help"}, With(PackOptions{}, [](PackOptions& o) { o.help = true; })},
        ValidCommandLine{"HelpWinsOverMistakes", {"a.png", "b.png", "-h"},
                         With(PackOptions{}, [](PackOptions& o) { o.help = true; })}),
    [](const ::testing::TestParamInfo<ValidCommandLine>& info) { return std::string(info.param.label); });

struct InvalidCommandLine {
  const char* label;
  std::vector<std::string> args;
  const char* reason;  // part of the error message
};

// Printed by its label in test output.
void PrintTo(const InvalidCommandLine& c, std::ostream* os) { *os << c.label; }

class InvalidCommandLineTest : public ::testing::TestWithParam<InvalidCommandLine> {};

TEST_P(InvalidCommandLineTest, IsRefusedWithItsReason) {
  const InvalidCommandLine& line = GetParam();
  PackOptions options;
  std::string error;
  EXPECT_FALSE(packer::ParsePackOptions(line.args, &options, &error));
  EXPECT_NE(error.find(line.reason), std::string::npos) << "error: " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Packer, InvalidCommandLineTest,
    ::testing::Values(
        InvalidCommandLine{"Nothing", {}, "no input PNG given"},
        InvalidCommandLine{"TwoInputs", {"a.png", "b.png"}, "one input PNG at a time"},
        InvalidCommandLine{"UnknownChannel", {"--alpha-from", "purple", "a.png"},
                           "--alpha-from must be one of auto, alpha, luma, red, green, blue (not \"purple\")"},
        InvalidCommandLine{"ChannelWithoutValue", {"a.png", "--alpha-from"}, "--alpha-from needs a value"},
        InvalidCommandLine{"OutputWithoutValue", {"a.png", "-o"}, "-o needs a value"},
        InvalidCommandLine{"EmptyInlineOutput", {"--output=", "a.png"}, "--output needs a value"},
        InvalidCommandLine{"DirWithoutOut", {"--dir", "pngs"}, "--dir needs --out"},
        InvalidCommandLine{"OutWithoutDir", {"--out", "records", "a.png"}, "--out needs --dir"},
        InvalidCommandLine{"DirWithInput", {"--dir", "pngs", "--out", "records", "a.png"}, "takes no input file"},
        InvalidCommandLine{"DirWithOutput", {"--dir", "pngs", "--out", "records", "-o", "x.alpha"},
                           "-o is for a single image"},
        InvalidCommandLine{"UnknownOption", {"--frobnicate", "a.png"}, "unknown option --frobnicate"},
        InvalidCommandLine{"FlagWithValue", {"--check=yes", "a.png"}, "--check takes no value"}),
    [](const ::testing::TestParamInfo<InvalidCommandLine>& info) { return std::string(info.param.label); });

TEST(PackerAlphaSourceNames, EveryNameReadsBackAsItsSource) {
  for (AlphaSource source : {AlphaSource::Auto, AlphaSource::Alpha, AlphaSource::Luma, AlphaSource::Red,
                             AlphaSource::Green, AlphaSource::Blue}) {
    const std::optional<AlphaSource> parsed = packer::ParseAlphaSource(packer::AlphaSourceName(source));
    ASSERT_TRUE(parsed.has_value()) << packer::AlphaSourceName(source);
    EXPECT_EQ(*parsed, source);
  }
  EXPECT_FALSE(packer::ParseAlphaSource("Alpha").has_value());
  EXPECT_FALSE(packer::ParseAlphaSource("").has_value());
}

TEST(PackerAlphaSourceNames, TheListNamesEverySourceOnce) {
  std::string listed;
  for (AlphaSource source : {AlphaSource::Auto, AlphaSource::Alpha, AlphaSource::Luma, AlphaSource::Red,
                             AlphaSource::Green, AlphaSource::Blue})
    listed += (listed.empty() ? "" : ", ") + std::string(packer::AlphaSourceName(source));
  EXPECT_EQ(packer::AlphaSourceNames(), listed);
}

TEST(PackerDefaultOutput, ReplacesTheExtensionWithAlpha) {
  EXPECT_EQ(packer::DefaultOutputPath("flake.png"), "flake.alpha");
  EXPECT_EQ(packer::DefaultOutputPath("images/flake.PNG"), "images/flake.alpha");
  EXPECT_EQ(packer::DefaultOutputPath("my.images/flake"), "my.images/flake.alpha");
}

TEST(PackerUsage, DocumentsEveryExitCode) {
  const std::string usage = packer::PackUsage();
  for (int code : {packer::kExitSuccess, packer::kExitInputError, packer::kExitUsage, packer::kExitOutputError,
                   packer::kExitCheckFailed}) {
    EXPECT_NE(usage.find("\n  " + std::to_string(code) + "  "), std::string::npos) << "exit code " << code;
  }
}

}  // namespace
