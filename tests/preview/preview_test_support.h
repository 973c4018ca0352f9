// What the previewer's tests share: the built module and scene images,
// scratch folders, and players made from scene text.
#ifndef SNOW_TESTS_PREVIEW_PREVIEW_TEST_SUPPORT_H
#define SNOW_TESTS_PREVIEW_PREVIEW_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <cstdlib>
#include <string>

#include "engine/png_images.h"
#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/play/scene_player.h"

namespace preview_test {

inline const std::string kModulePath = SNOW_PREVIEW_TEST_MODULE;
inline const std::string kImagesFolder = SNOW_PREVIEW_TEST_IMAGES;
inline const std::string kPreviewProgram = SNOW_PREVIEW_TEST_PROGRAM;
inline const std::string kDefaultScene = SNOW_PREVIEW_DEFAULT_SCENE;

// A fresh folder of its own under the system's temporary folder (test
// programs of several builds may run at once), removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "snow-preview-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = pattern;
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

// The previewer program run as a user runs it, from a shell.
struct ProgramRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline ProgramRun RunProgram(const std::string& arguments, const ScratchFolder& scratch, const std::string& prefix = "") {
  const std::string log = scratch.File("program.log");
  // The window keeps its panel's place in the config folder: each run gets
  // one of its own, so that no run moves another's panel.
  const std::string command = "(export XDG_CONFIG_HOME=" + Quote(scratch.File("config")) + "; " + prefix +
                              Quote(kPreviewProgram) + " " + arguments + ") >" + Quote(log) + " 2>&1";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadBytes(log);
  return run;
}

// A player for the scene text, started; the scene is named "t.scene" in
// the report and its images come from the built scene images.
struct PlayerUnderTest {
  std::ostringstream report;
  std::unique_ptr<preview::ScenePlayer> player;
};

inline std::unique_ptr<PlayerUnderTest> StartPlayer(const std::string& text, uint32_t seed = 7,
                                                    const std::string& archive = kImagesFolder) {
  auto out = std::make_unique<PlayerUnderTest>();
  preview::ParseOutcome parsed = preview::ParseScene(text, "t.scene");
  if (parsed.error) {
    ADD_FAILURE() << preview::FormatSceneError(*parsed.error);
    return nullptr;
  }
  preview::PlaySetup setup;
  setup.modulePath = kModulePath;
  setup.archiveFolder = archive;
  setup.seed = seed;
  preview::DrawnImages images;
  if (auto error = preview::LoadDrawnImages(*parsed.scene, archive, &images)) {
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

// A scene text with one to six random edits: bytes replaced, inserted or
// erased, or the text cut short; the bytes come from what scenes are made of
// and from what they must not hold.
inline std::string MutateScene(std::string text, std::mt19937& random) {
  static const std::string kBytes = "\"#$&@=\\ \t\r\n0123456789-+xabcFHLSTz\x01\x7F\xFF\xC3";
  const int edits = 1 + static_cast<int>(random() % 6);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = random() % text.size();
    switch (random() % 4) {
      case 0:
        text[at] = kBytes[random() % kBytes.size()];
        break;
      case 1:
        text.insert(at, 1, kBytes[random() % kBytes.size()]);
        break;
      case 2:
        text.erase(at, 1 + random() % 8);
        break;
      default:
        text.resize(at);
        break;
    }
  }
  return text;
}

// A scene that uses every step kind and argument form, for mutating.
inline const char kMutationSeedScene[] =
    "screen 320 240\narchive \"images\"\nseed 9\nset $n = 5\nset &r = 200\nset @s = \"flake8\"\n"
    "background \"landscape.png\"\nsurface m 320 240\nLoadFlakeImage @s 0\nSetLayerRegion 3 \"hill\" 0 60\n"
    "SetLayerClip 0 0 0 320 240\nAddFlakeGroup 0 0 $n &r 1\nShowLayers 0 1 3 1\nStartSnow\n"
    "BindMirrorSurface m 0\ndraw \"textbox.png\" 10 10 into m\nfill 0 0 5 5 1 2 3\nwait 1 frames\n"
    "SetWind 5 3\nTogglePause\nwait 1 frames\nTogglePause 1\nswitch m\nfill 0 0 320 240 9 9 9\n"
    "wait 10 ms\nStopSnow\n";

inline vengine::Rgb DisplayAt(preview::ScenePlayer& player, int x, int y) {
  return player.Engine().DisplayPixel(x, y).value_or(vengine::Rgb{});
}

inline vengine::Rgb ImageAt(const vengine::RgbImage& image, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
  return vengine::Rgb{image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

}  // namespace preview_test

#endif
