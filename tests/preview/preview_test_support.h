// What the previewer's tests share: the built module and scene images,
// scratch folders, and players made from scene text.
#ifndef SNOW_TESTS_PREVIEW_PREVIEW_TEST_SUPPORT_H
#define SNOW_TESTS_PREVIEW_PREVIEW_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/png_images.h"
#include "tools/preview/scene_parser.h"
#include "tools/preview/scene_player.h"

namespace preview_test {

inline const std::string kModulePath = SNOW_PREVIEW_TEST_MODULE;
inline const std::string kImagesFolder = SNOW_PREVIEW_TEST_IMAGES;
inline const std::string kPreviewProgram = SNOW_PREVIEW_TEST_PROGRAM;
inline const std::string kDefaultScene = SNOW_PREVIEW_DEFAULT_SCENE;

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("snow-preview-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline vengine::RgbImage ReadRgb(const std::string& path) {
  std::string error;
  const auto png = vengine::ReadPngFile(path, &error);
  EXPECT_TRUE(png.has_value()) << error;
  return png ? vengine::RgbFromPng(*png) : vengine::RgbImage{};
}

// A player for the scene text, started; the scene is named "t.scene" in
// the report and its images come from the built scene images.
struct PlayerUnderTest {
  std::ostringstream report;
  std::unique_ptr<preview::ScenePlayer> player;
};

inline std::unique_ptr<PlayerUnderTest> StartPlayer(const std::string& text, uint32_t seed = 7) {
  auto out = std::make_unique<PlayerUnderTest>();
  preview::ParseOutcome parsed = preview::ParseScene(text, "t.scene");
  if (parsed.error) {
    ADD_FAILURE() << preview::FormatSceneError(*parsed.error);
    return nullptr;
  }
  preview::PlayerSetup setup;
  setup.modulePath = kModulePath;
  setup.archiveFolder = kImagesFolder;
  setup.seed = seed;
  preview::DrawnImages images;
  if (auto error = preview::LoadDrawnImages(*parsed.scene, kImagesFolder, &images)) {
    ADD_FAILURE() << preview::FormatSceneError(*error);
    return nullptr;
  }
  out->player = std::make_unique<preview::ScenePlayer>(std::move(*parsed.scene), std::move(images), setup,
                                                       out->report);
  std::string error;
  if (!out->player->Start(&error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  return out;
}

inline vengine::Rgb DisplayAt(preview::ScenePlayer& player, int x, int y) {
  return player.Engine().DisplayPixel(x, y).value_or(vengine::Rgb{});
}

inline vengine::Rgb ImageAt(const vengine::RgbImage& image, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
  return vengine::Rgb{image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

}  // namespace preview_test

#endif
