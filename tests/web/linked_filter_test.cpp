// The filter linked into the program (as the web page links it) plays as
// revi.vov loaded from its file: the engine's loader takes it by name, and
// a replay after another starts the filter afresh, so frame N is the
// module's frame N every time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/module_loader.h"
#include "engine/png_images.h"
#include "snow/native_clock.h"
#include "snow/native_filter_snapshot.h"
#include "tools/preview/play/replay_checkpoints.h"
#include "tools/preview/play/scene_replay.h"
#include "web/linked_filter.h"

namespace {

namespace fs = std::filesystem;

class LinkedFilter : public ::testing::Test {
 protected:
  void SetUp() override { vengine::FilterModule::UseLinkedFilter(&snow_web::LinkedFilterExport); }
  void TearDown() override { vengine::FilterModule::UseLinkedFilter(nullptr); }
};

TEST_F(LinkedFilter, LoadsWithEveryExportWhateverThePath) {
  vengine::FilterModule module;
  std::string error;
  ASSERT_TRUE(module.Load("no such file.vov", &error)) << error;
  EXPECT_NE(module.Exports().createFilter, nullptr);
  EXPECT_NE(module.Exports().deleteFilter, nullptr);
  EXPECT_NE(module.Exports().filterFunc, nullptr);
  EXPECT_NE(module.Exports().hookDrawDC, nullptr);
  EXPECT_NE(module.FindOptionalExport(kSnowDriveClockExport), nullptr);
  EXPECT_NE(module.FindOptionalExport(kSnowSaveFilterStateExport), nullptr);
  EXPECT_NE(module.FindOptionalExport(kSnowRestoreFilterStateExport), nullptr);
  EXPECT_EQ(module.FindOptionalExport("NoSuchExport"), nullptr);
  module.Unload();
  vengine::FilterModule::UseLinkedFilter(nullptr);
  EXPECT_FALSE(module.Load("no such file.vov", &error));
}

// snow-preview's frame N of the scene (the module loaded from its file).
vengine::RgbImage ProgramFrame(const std::string& scene, int64_t frame) {
  const fs::path out = fs::temp_directory_path() / ("snow-linked-" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string command = std::string(SNOW_PREVIEW_PROGRAM) + " '" + scene + "' --frames 1 --from-frame " +
                              std::to_string(frame - 1) + " --no-gif --out '" + out.string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string error;
  const auto png = vengine::ReadPngFile((out / "frame-0001.png").string(), &error);
  fs::remove_all(out);
  EXPECT_TRUE(png.has_value()) << error;
  return png ? vengine::RgbFromPng(*png) : vengine::RgbImage{};
}

// A replay of scene through the linked filter (any module path takes it).
preview::PlaySetup LinkedSetup(const preview::Scene& scene) {
  preview::PlaySetup setup;
  setup.modulePath = "linked";
  setup.archiveFolder = preview::ResolveArchiveFolder(scene, "");
  setup.seed = scene.seed.value_or(preview::kDefaultSeed);
  return setup;
}

TEST_F(LinkedFilter, ReplaysGiveTheModuleFramesTimeAfterTime) {
  const std::string scene = SNOW_BUILT_SCENES "/default.scene";
  preview::ParseOutcome parsed = preview::LoadSceneFile(scene);
  ASSERT_TRUE(parsed.scene.has_value());
  preview::PlaySetup setup = LinkedSetup(*parsed.scene);
  for (const int64_t frame : {150, 40, 150}) {
    std::ostringstream report;
    std::string error;
    const auto shown = preview::ReplayToFrame(*parsed.scene, setup, frame, report, &error);
    ASSERT_TRUE(shown.has_value()) << error;
    const vengine::RgbImage expected = ProgramFrame(scene, frame);
    EXPECT_EQ(shown->picture.width, expected.width);
    EXPECT_TRUE(shown->picture.rgb == expected.rgb) << "frame " << frame;
  }
}

// The page's checkpoints: a replay back from frame 1100 starts from the one
// at frame 1000 and gives the module's frame.
TEST_F(LinkedFilter, JumpsBackFromACheckpointToTheModuleFrame) {
  const std::string scene = SNOW_BUILT_SCENES "/default.scene";
  preview::ParseOutcome parsed = preview::LoadSceneFile(scene);
  ASSERT_TRUE(parsed.scene.has_value());
  preview::PlaySetup setup = LinkedSetup(*parsed.scene);
  setup.checkpoints = std::make_shared<preview::ReplayCheckpoints>();
  std::ostringstream report;
  std::string error;
  ASSERT_TRUE(preview::ReplayToFrame(*parsed.scene, setup, 1100, report, &error).has_value()) << error;
  ASSERT_EQ(setup.checkpoints->Frames(), std::vector<int64_t>{1000});
  auto replay = preview::SceneReplay::Start(*parsed.scene, setup, report, &error, 1050);
  ASSERT_NE(replay, nullptr) << error;
  EXPECT_EQ(replay->StartedFrom(), 1000);
  preview::ReplayFrame shown;
  ASSERT_TRUE(replay->AdvanceTo(1050, &shown));
  EXPECT_TRUE(shown.picture.rgb == ProgramFrame(scene, 1050).rgb);
}

}  // namespace
