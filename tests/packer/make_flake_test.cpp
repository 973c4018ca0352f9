// snow-pack --make: the flakes it draws (their symmetry, edges, arms and
// size) and the files it writes, run as a user runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "engine/png_images.h"
#include "packer_test_helpers.h"
#include "png_samples.h"
#include "tools/flakes/flake_shapes.h"

namespace {

using packer::DrawFlake;
using packer::FlakeShape;
using png_samples::TempFolder;

constexpr FlakeShape kShapes[] = {FlakeShape::Round, FlakeShape::Soft, FlakeShape::Crystal};

struct Flake {
  int32_t size;
  std::vector<uint8_t> alpha;
  int At(int32_t x, int32_t y) const { return alpha[static_cast<size_t>(y) * size + x]; }
  // The alpha at a distance from the centre along a direction (degrees,
  // counter-clockwise from the right), from the nearest pixel.
  int Along(double degrees, double distance) const {
    const double centre = (size - 1) / 2.0, angle = degrees * 3.14159265358979323846 / 180;
    return At(static_cast<int32_t>(std::lround(centre + distance * std::cos(angle))),
              static_cast<int32_t>(std::lround(centre - distance * std::sin(angle))));
  }
};

Flake Draw(FlakeShape shape, int32_t size) { return Flake{size, DrawFlake(shape, size)}; }

TEST(FlakeShapes, EveryShapeIsMirrorSymmetricAndFadesToNothingInTheCorners) {
  for (FlakeShape shape : kShapes)
    for (int32_t size : {packer::kMinFlakeSize, 8, 15, 24, 64}) {
      SCOPED_TRACE(std::string(packer::FlakeShapeName(shape)) + " " + std::to_string(size));
      const Flake flake = Draw(shape, size);
      ASSERT_EQ(flake.alpha.size(), static_cast<size_t>(size) * size);
      for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
          ASSERT_EQ(flake.At(x, y), flake.At(size - 1 - x, y)) << x << "," << y;
          ASSERT_EQ(flake.At(x, y), flake.At(x, size - 1 - y)) << x << "," << y;
        }
      // Three pixels hold a blob, whose corners are its edge.
      if (size >= 8) {
        EXPECT_EQ(flake.At(0, 0), 0);
      }
      EXPECT_GT(flake.At(size / 2, size / 2), 128);
    }
}

TEST(FlakeShapes, RoundIsOpaqueToItsEdgeAndSmoothedOverOnePixel) {
  for (int32_t size : {8, 16, 33, 100}) {
    SCOPED_TRACE(size);
    const Flake flake = Draw(FlakeShape::Round, size);
    const double centre = (size - 1) / 2.0, radius = size / 2.0;
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) {
        const double d = std::hypot(x - centre, y - centre);
        if (d <= radius - 1) {
          ASSERT_EQ(flake.At(x, y), 255) << x << "," << y;
        }
        if (d >= radius) {
          ASSERT_EQ(flake.At(x, y), 0) << x << "," << y;
        }
      }
    // Round: the same along every direction, hence under a quarter turn.
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) ASSERT_EQ(flake.At(x, y), flake.At(y, x));
  }
}

TEST(FlakeShapes, SoftFallsOffSteadilyFromTheCentreToTheEdge) {
  for (int32_t size : {16, 32, 64}) {
    SCOPED_TRACE(size);
    const Flake flake = Draw(FlakeShape::Soft, size);
    const int32_t middle = size / 2;
    for (int32_t x = middle; x + 1 < size; ++x) ASSERT_GE(flake.At(x, middle), flake.At(x + 1, middle)) << x;
    // Soft all the way: half-way out it is neither opaque nor gone, and no
    // step between neighbours is a hard edge.
    const int halfWay = flake.Along(0, size / 4.0);
    EXPECT_GT(halfWay, 60);
    EXPECT_LT(halfWay, 220);
    for (int32_t x = middle; x + 1 < size; ++x)
      EXPECT_LT(flake.At(x, middle) - flake.At(x + 1, middle), 128 * 16 / size + 16) << x;
    EXPECT_LT(flake.At(size - 1, middle), 16);
  }
}

TEST(FlakeShapes, CrystalHasSixArmsWithGapsBetweenThem) {
  for (int32_t size : {24, 48, 96}) {
    SCOPED_TRACE(size);
    const Flake flake = Draw(FlakeShape::Crystal, size);
    const double reach = size / 2.0 - 1;
    for (int arm = 0; arm < 6; ++arm) {
      for (double out : {0.3, 0.6, 0.75, 0.9}) {
        EXPECT_GT(flake.Along(arm * 60, out * reach), 128) << "arm " << arm << " at " << out;
        // Between two arms, past the branches.
        if (out > 0.7) {
          EXPECT_LT(flake.Along(arm * 60 + 30, out * reach), 32) << "gap " << arm << " at " << out;
        }
      }
    }
  }
}

struct UsageCase {
  std::vector<std::string> args;
  std::string message;
};

TEST(MakeFlakeProgram, CommandLineMistakesExitTwoSayingWhatIsWrong) {
  const UsageCase cases[] = {
      {{"--make", "star", "--size", "8"}, "--make must be one of round, soft, crystal (not \"star\")"},
      {{"--make", "soft"}, "--make needs --size N (3 to 1024 pixels)"},
      {{"--make", "soft", "--size", "2"}, "--size must be a whole number of pixels from 3 to 1024 (not \"2\")"},
      {{"--make", "soft", "--size", "1025"}, "--size must be a whole number of pixels from 3 to 1024 (not \"1025\")"},
      {{"--make", "soft", "--size", "8px"}, "--size must be a whole number of pixels from 3 to 1024 (not \"8px\")"},
      {{"--size", "8", "in.png"}, "--size is the size of a flake that --make draws; it needs --make"},
      {{"--png", "in.png"}, "--png writes a flake that --make draws as a PNG too; it needs --make"},
      {{"--make", "soft", "--size", "8", "in.png"}, "--make draws the flake and reads no input (got in.png)"},
      {{"--make", "soft", "--size", "8", "--invert"}, "--invert is about reading PNG files; it does not go with --make"},
      {{"--make=round", "--size=8", "--dir", "a", "--out", "b"}, "--dir is about reading PNG files"},
  };
  for (const UsageCase& c : cases) {
    TempFolder folder;
    const ProgramRun run = RunProgram(c.args, folder.Path());
    EXPECT_EQ(run.exitCode, packer::kExitUsage) << c.message;
    EXPECT_NE(run.err.find("snow-pack: " + c.message), std::string::npos) << run.err;
    EXPECT_TRUE(folder.Entries().empty()) << c.message;
  }
}

TEST(MakeFlakeProgram, WritesTheRecordAndAPngThatPacksBackToTheSameRecord) {
  TempFolder folder;
  const ProgramRun run = RunProgram({"--make", "crystal", "--size", "24", "--png", "--check"}, folder.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"crystal24.alpha", "crystal24.png"}));
  const std::vector<uint8_t> record = png_samples::ReadFileBytes(folder.File("crystal24.alpha"));
  EXPECT_NE(run.out.find("crystal24.alpha and crystal24.png: 24x24 crystal flake, " + std::to_string(record.size()) +
                         " bytes, checked"),
            std::string::npos)
      << run.out;

  std::string error;
  const auto decoded = vengine::DecodeAlphaRecord(record.data(), record.size(), &error);
  ASSERT_TRUE(decoded.has_value()) << error;
  EXPECT_EQ(*decoded, NearestCodedAlpha(DrawFlake(FlakeShape::Crystal, 24)));
  const auto png = vengine::ReadPngFile(folder.File("crystal24.png"), &error);
  ASSERT_TRUE(png.has_value()) << error;
  EXPECT_EQ(png->width, 24);
  EXPECT_EQ(png->height, 24);
  EXPECT_EQ(png->pixels, *decoded);  // white where opaque, exactly the record's alpha

  const ProgramRun again = RunProgram({"crystal24.png", "-o", "again.alpha"}, folder.Path());
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("none moved by quantisation"), std::string::npos) << again.out;
  EXPECT_EQ(png_samples::ReadFileBytes(folder.File("again.alpha")), record);
}

TEST(MakeFlakeProgram, AnOutputThatCannotBeWrittenLeavesNothingBehind) {
  TempFolder folder;
  ASSERT_EQ(RunProgram({"--make", "soft", "--size", "8", "-o", "a.alpha"}, folder.Path()).exitCode, 0);
  const std::vector<uint8_t> before = png_samples::ReadFileBytes(folder.File("a.alpha"));
  std::filesystem::create_directory(folder.File("a.png"));
  // The record could be written, its PNG not: neither is, and the old
  // record stays as it was.
  const ProgramRun run = RunProgram({"--make", "round", "--size", "12", "-o", "a.alpha", "--png"}, folder.Path());
  EXPECT_EQ(run.exitCode, packer::kExitOutputError);
  EXPECT_EQ(run.err, "snow-pack: a.png: is a folder\n");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.alpha", "a.png"}));
  EXPECT_EQ(png_samples::ReadFileBytes(folder.File("a.alpha")), before);

  const ProgramRun same = RunProgram({"--make", "round", "--size", "12", "-o", "b.png", "--png"}, folder.Path());
  EXPECT_EQ(same.exitCode, packer::kExitOutputError);
  EXPECT_NE(same.err.find("the record and its PNG would be the same file"), std::string::npos) << same.err;
}

}  // namespace
