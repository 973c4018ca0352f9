// Presets: a recipe's snow taken over into a scene as one edit, adapted to
// the scene's screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "preview/preview_test_support.h"
#include "tools/preview/tuning/scene_presets.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;

const std::string kRecipes = SNOW_PREVIEW_RECIPES;

preview::SceneTuning Model(const std::string& text) {
  preview::SceneError error;
  auto tuning = preview::SceneTuning::FromText(text, "t.scene", &error);
  EXPECT_TRUE(tuning.has_value()) << preview::FormatSceneError(error);
  return std::move(*tuning);
}

// Plays every step; the commands that failed.
int CommandErrorsOf(const std::string& text) {
  auto played = StartPlayer(text);
  if (played == nullptr) return -1;
  while (!played->player->Finished()) played->player->RunToNextWait();
  EXPECT_EQ(played->player->CommandErrors(), 0) << played->report.str();
  return played->player->CommandErrors();
}

TEST(ScenePresets, ReplaceTheSnowBeforeStartSnowScaledToTheScreen) {
  const std::string scene =
      "screen 1280 960\r\n"
      "LoadFlakeImage \"flake16\" 4\r\n"
      "SetWind 1 1\r\n"
      "SetLayerClip 0 0 0 100 100   # mine\r\n"
      "AddFlakeGroup 0 4 10 200\r\n"
      "ShowLayers 0 1\r\n"
      "StartSnow\r\n"
      "SetWind 5 5\r\n"
      "AddFlakeGroup 1 4 3 100\r\n"
      "wait 10 frames\r\n";
  preview::SceneTuning tuning = Model(scene);
  std::string why;
  ASSERT_TRUE(preview::ApplyPreset(tuning, ReadBytes(kRecipes + "/blizzard.scene"), "blizzard.scene", &why)) << why;
  // The wind and groups before StartSnow give way to the recipe's; its
  // clips are scaled to the screen, its counts by the screens' areas (four
  // times the recipe's); its images go to the slot that already holds the
  // same image, or to free ones; what comes after StartSnow stays.
  EXPECT_EQ(tuning.Text(),
            "screen 1280 960\r\n"
            "LoadFlakeImage \"flake16\" 4\r\n"
            "# The preset \"blizzard\", for the 1280 x 960 screen\r\n"
            "SetWind 9 4\r\n"
            "LoadFlakeImage \"flake8\" 0\r\n"
            "LoadFlakeImage \"flake32\" 1\r\n"
            "SetLayerClip 0 0 0 1280 960\r\n"
            "AddFlakeGroup 0 0 2000 150\r\n"
            "SetLayerClip 1 0 0 1280 960\r\n"
            "AddFlakeGroup 1 4 720 210\r\n"
            "SetLayerClip 2 0 0 1280 960\r\n"
            "AddFlakeGroup 2 1 100 256\r\n"
            "ShowLayers 0 1 1 1 2 1\r\n"
            "StartSnow\r\n"
            "SetWind 5 5\r\n"
            "AddFlakeGroup 1 4 3 100\r\n"
            "wait 10 frames\r\n");
  EXPECT_EQ(CommandErrorsOf(tuning.Text()), 0);
  // One edit: undone in one step.
  ASSERT_TRUE(tuning.Undo());
  EXPECT_EQ(tuning.Text(), scene);
}

TEST(ScenePresets, EveryRecipeAppliesToTheDefaultSceneAndPlays) {
  const std::vector<preview::PresetFile> presets = preview::ListPresets(kRecipes);
  ASSERT_GE(presets.size(), 6u);
  EXPECT_EQ(presets.front().name, "behind-a-mask");
  for (const preview::PresetFile& preset : presets) {
    SCOPED_TRACE(preset.name);
    EXPECT_FALSE(preset.summary.empty());
    preview::SceneTuning tuning = Model(ReadBytes(kDefaultScene));
    std::string why;
    ASSERT_TRUE(preview::ApplyPreset(tuning, ReadBytes(preset.path), preset.path, &why)) << why;
    EXPECT_THAT(tuning.Text(), HasSubstr("# The preset \"" + preset.name + "\""));
    EXPECT_EQ(CommandErrorsOf(tuning.Text()), 0);
  }
}

TEST(ScenePresets, ALayerClippedByARecipesRegionGetsTheWholeScreen) {
  preview::SceneTuning tuning = Model("screen 320 240\nLoadFlakeImage \"flake16\" 0\nStartSnow\n");
  std::string why;
  ASSERT_TRUE(preview::ApplyPreset(tuning, ReadBytes(kRecipes + "/behind-a-mask.scene"), "behind-a-mask", &why))
      << why;
  // Layer 1 had its clip from the hill's region in the recipe; the scene
  // has no such region, so the layer gets the screen as its clip.
  EXPECT_THAT(tuning.Text(), HasSubstr("SetLayerClip 1 0 0 320 240\nAddFlakeGroup 1 1 3 256\n"));
  EXPECT_THAT(tuning.Text(), HasSubstr("AddFlakeGroup 0 0 30 220\n"));
}

// A byte order mark is no part of line 1: it stays at the start whether
// the preset replaces line 1 or goes in before it, and the scene parses.
TEST(ScenePresets, KeepAByteOrderMarkAtTheStart) {
  const std::string recipe = "SetWind 2 2\nStartSnow\n";
  const struct {
    const char* name;
    std::string scene;
    std::string expected;
  } cases[] = {
      {"FirstLineReplaced", "\xEF\xBB\xBFSetWind 1 1\nStartSnow", "\xEF\xBB\xBF# The preset \"r\", for the 640 x 480 screen\nSetWind 2 2\nStartSnow"},
      {"BeforeTheFirstLine", "\xEF\xBB\xBFStartSnow\n", "\xEF\xBB\xBF# The preset \"r\", for the 640 x 480 screen\nSetWind 2 2\nStartSnow\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    preview::SceneTuning tuning = Model(c.scene);
    std::string why;
    ASSERT_TRUE(preview::ApplyPreset(tuning, recipe, "r.scene", &why)) << why;
    EXPECT_EQ(tuning.Text(), c.expected);
  }
}

TEST(ScenePresets, SayWhyTheyCannotApply) {
  preview::SceneTuning tuning = Model("screen 320 240\nwait 1 frames\n");
  std::string why;
  EXPECT_FALSE(preview::ApplyPreset(tuning, ReadBytes(kRecipes + "/blizzard.scene"), "blizzard", &why));
  EXPECT_THAT(why, HasSubstr("no StartSnow"));
  EXPECT_FALSE(preview::ApplyPreset(tuning, "AddFlakeGroup $x", "broken.scene", &why));
  EXPECT_THAT(why, HasSubstr("broken.scene:1"));
  EXPECT_FALSE(tuning.CanUndo());
}

}  // namespace
}  // namespace preview_test
