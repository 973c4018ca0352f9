// PNG images: read in any of their formats, alpha taken from the channel
// asked for, and packed into records when the archive finds NAME.png.
// libpng is not part of the Windows build, nor are these tests.
#ifndef _WIN32

#include "engine/png_images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "engine/engine.h"
#include "temp_folder.h"

namespace {

using vengine::AlphaSource;
using vengine::PngImage;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PngImage MakeImage(int32_t width, int32_t height, int32_t channels) {
  PngImage image{width, height, channels, {}};
  image.pixels.resize(static_cast<size_t>(width) * height * channels);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 37 + 11);
  return image;
}

TEST(PngImages, WriteThenReadKeepsEveryFormat) {
  TempFolder folder;
  for (int32_t channels = 1; channels <= 4; ++channels) {
    const PngImage image = MakeImage(7, 5, channels);
    const std::string path = folder.File("img" + std::to_string(channels) + ".png");
    std::string error;
    ASSERT_TRUE(vengine::WritePngFile(path, image, &error)) << error;
    const auto read = vengine::ReadPngFile(path, &error);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(read->width, 7);
    EXPECT_EQ(read->height, 5);
    EXPECT_EQ(read->channels, channels);
    EXPECT_EQ(read->pixels, image.pixels) << channels << " channels";
  }
}

// The bytes a tool writes itself (under a temporary name) are those of the
// file libpng writes, for every format and both settings.
TEST(PngImages, EncodedBytesAreThoseOfTheWrittenFile) {
  TempFolder folder;
  for (const auto compression : {vengine::PngCompression::Small, vengine::PngCompression::Fast}) {
    for (int32_t channels = 1; channels <= 4; ++channels) {
      const PngImage image = MakeImage(61, 17, channels);
      const std::string path = folder.File("img.png");
      std::string error;
      ASSERT_TRUE(vengine::WritePngFile(path, image, &error, compression)) << error;
      const auto encoded = vengine::EncodePng(image, &error, compression);
      ASSERT_TRUE(encoded.has_value()) << error;
      EXPECT_EQ(std::string(encoded->begin(), encoded->end()), ReadFile(path)) << channels << " channels";
    }
  }
  std::string error;
  EXPECT_FALSE(vengine::EncodePng(PngImage{2, 2, 3, {1, 2, 3}}, &error).has_value());
  EXPECT_EQ(error, "not a whole image to encode");
}

TEST(PngImages, AlphaComesFromTheChannelAskedFor) {
  PngImage rgba{2, 1, 4, {10, 20, 30, 40, 200, 100, 50, 250}};
  PngImage grey{2, 1, 1, {10, 200}};
  struct Case {
    const char* what;
    const PngImage* image;
    AlphaSource source;
    std::vector<uint8_t> alpha;
  };
  const Case cases[] = {
      {"rgba auto is alpha", &rgba, AlphaSource::Auto, {40, 250}},
      {"rgba alpha", &rgba, AlphaSource::Alpha, {40, 250}},
      {"rgba red", &rgba, AlphaSource::Red, {10, 200}},
      {"rgba green", &rgba, AlphaSource::Green, {20, 100}},
      {"rgba blue", &rgba, AlphaSource::Blue, {30, 50}},
      // (299*10 + 587*20 + 114*30 + 500) / 1000 = 18; (299*200 + 587*100 + 114*50 + 500) / 1000 = 124
      {"rgba luma", &rgba, AlphaSource::Luma, {18, 124}},
      {"grey auto is the grey", &grey, AlphaSource::Auto, {10, 200}},
      {"grey red is the grey", &grey, AlphaSource::Red, {10, 200}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto alpha = vengine::AlphaFromPng(*c.image, c.source, &error);
    ASSERT_TRUE(alpha.has_value()) << c.what << ": " << error;
    EXPECT_EQ(*alpha, c.alpha) << c.what;
  }
  std::string error;
  EXPECT_FALSE(vengine::AlphaFromPng(grey, AlphaSource::Alpha, &error).has_value());
  EXPECT_NE(error.find("no alpha"), std::string::npos);
  PngImage shortImage{4, 4, 2, {1, 2, 3}};
  EXPECT_FALSE(vengine::AlphaFromPng(shortImage, AlphaSource::Auto, &error).has_value());
}

TEST(PngImages, ArchivePacksPngFilesOnLoad) {
  TempFolder folder;
  const PngImage image = MakeImage(9, 6, 2);
  std::string error;
  ASSERT_TRUE(vengine::WritePngFile(folder.File("flake.png"), image, &error)) << error;

  vengine::Engine engine(64, 48, 1);
  engine.Images().AddFolder(folder.Path());
  vengine::AddPngImages(engine.Images());
  const auto* record = static_cast<const uint8_t*>(engine.Archive->LoadImage("flake", 0, 0, 0));
  ASSERT_NE(record, nullptr) << (engine.Messages().empty() ? "" : engine.Messages().back());
  const size_t size = engine.Images().FindLive(record)->size;
  const auto decoded = vengine::DecodeAlphaRecord(record, size, &error);
  ASSERT_TRUE(decoded.has_value()) << error;
  const std::vector<uint8_t> alpha = *vengine::AlphaFromPng(image, AlphaSource::Alpha, &error);
  const auto expected = vengine::EncodeAlphaRecord(alpha.data(), 9, 6);
  EXPECT_EQ(*decoded, expected->quantised);
  engine.FreeImageRecord(record);
}

TEST(PngImages, RecordFileWinsOverPngAndBrokenPngIsAMiss) {
  TempFolder folder;
  const std::vector<uint8_t> alpha(4, 255);
  const std::vector<uint8_t> record = vengine::EncodeAlphaRecord(alpha.data(), 2, 2)->record;
  folder.Write("both.alpha", record);
  std::string error;
  ASSERT_TRUE(vengine::WritePngFile(folder.File("both.png"), MakeImage(3, 3, 1), &error));
  folder.Write("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});

  vengine::Engine engine(64, 48, 1);
  engine.Images().AddFolder(folder.Path());
  vengine::AddPngImages(engine.Images());
  const auto* both = static_cast<const uint8_t*>(engine.Archive->LoadImage("both", 0, 0, 0));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(both, both + record.size()), record);
  engine.FreeImageRecord(both);

  EXPECT_EQ(engine.Archive->LoadImage("broken", 0, 0, 0), nullptr);
  EXPECT_TRUE(engine.HasMessageContaining("cannot load image file"));
  EXPECT_EQ(engine.LiveImageRecords(), 0u);
}

TEST(PngImages, RgbFromPngDropsAlphaAndSpreadsGrey) {
  const vengine::RgbImage fromGrey = vengine::RgbFromPng(PngImage{2, 1, 2, {10, 99, 20, 99}});
  EXPECT_EQ(fromGrey.rgb, (std::vector<uint8_t>{10, 10, 10, 20, 20, 20}));
  const vengine::RgbImage fromRgba = vengine::RgbFromPng(PngImage{1, 1, 4, {1, 2, 3, 4}});
  EXPECT_EQ(fromRgba.rgb, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace

#endif
