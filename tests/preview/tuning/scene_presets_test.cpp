// Presets: a recipe's snow taken over into a scene as one edit, adapted to
// the scene's screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "preview/preview_test_support.h"
#include "tools/files/file_identity.h"
#include "tools/preview/play/scene_player.h"
#include "tools/preview/tuning/scene_presets.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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
  // The scene's wind, layer 0's clip and group and its ShowLayers become
  // the recipe's in place, their comments kept; the recipe's other layers
  // come in one block before the first line changed. Clips are scaled to
  // the screen (written with the screen's variables, as the recipe has
  // them), counts by the screens' areas (four times the recipe's); its
  // images go to the slot that already holds the same image, or to free
  // ones; what comes after StartSnow stays.
  EXPECT_EQ(tuning.Text(),
            "screen 1280 960\r\n"
            "LoadFlakeImage \"flake16\" 4\r\n"
            "# The preset \"blizzard\", for the 1280 x 960 screen\r\n"
            "LoadFlakeImage \"flake8\" 0\r\n"
            "LoadFlakeImage \"flake32\" 1\r\n"
            "SetLayerClip 1 0 0 $screenWidth $screenHeight\r\n"
            "AddFlakeGroup 1 4 720 210\r\n"
            "SetLayerClip 2 0 0 $screenWidth $screenHeight\r\n"
            "AddFlakeGroup 2 1 100 256\r\n"
            "SetWind 9 4\r\n"
            "SetLayerClip 0 0 0 $screenWidth $screenHeight   # mine\r\n"
            "AddFlakeGroup 0 0 2000 150\r\n"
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

// The lines of text that start with '#', in order.
std::vector<std::string> CommentLines(const std::string& text) {
  std::vector<std::string> comments;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '#') comments.push_back(line);
  return comments;
}

TEST(ScenePresets, EveryRecipeAppliesToTheDefaultSceneAndPlays) {
  const std::vector<preview::PresetFile> presets = preview::ListPresets(kRecipes);
  ASSERT_GE(presets.size(), 6u);
  EXPECT_EQ(presets.front().name, "behind-a-mask");
  const std::string scene = ReadBytes(kDefaultScene);
  for (const preview::PresetFile& preset : presets) {
    SCOPED_TRACE(preset.name);
    EXPECT_FALSE(preset.summary.empty());
    preview::SceneTuning tuning = Model(scene);
    std::string why;
    ASSERT_TRUE(preview::ApplyPreset(tuning, ReadBytes(preset.path), preset.path, &why)) << why;
    EXPECT_NE(tuning.Text(), scene);
    // The scene's own comments all stay, in their order; the block's
    // heading is the only one added.
    std::vector<std::string> comments = CommentLines(tuning.Text());
    comments.erase(std::remove_if(comments.begin(), comments.end(),
                                  [](const std::string& line) { return line.rfind("# The preset \"", 0) == 0; }),
                   comments.end());
    EXPECT_EQ(comments, CommentLines(scene));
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
  EXPECT_THAT(tuning.Text(), HasSubstr("SetLayerClip 1 0 0 $screenWidth $screenHeight\nAddFlakeGroup 1 1 3 256\n"));
  EXPECT_THAT(tuning.Text(), HasSubstr("AddFlakeGroup 0 0 30 220\n"));
  // A scene that gives the layer a region of its own keeps it as its clip.
  tuning = Model("screen 320 240\nLoadFlakeImage \"flake16\" 0\nAddFlakeGroup 0 0 5 100\n"
                 "SetLayerRegion 1 \"hill\" 0 100\nShowLayers 0 1\nStartSnow\n");
  ASSERT_TRUE(preview::ApplyPreset(tuning, ReadBytes(kRecipes + "/behind-a-mask.scene"), "behind-a-mask", &why))
      << why;
  EXPECT_THAT(tuning.Text(), Not(HasSubstr("SetLayerClip 1")));
  EXPECT_THAT(tuning.Text(), HasSubstr("SetLayerRegion 1 \"hill\" 0 100\n"));
  EXPECT_EQ(CommandErrorsOf(tuning.Text()), 0);
}

// A byte order mark is no part of line 1: it stays at the start whether
// the preset rewrites line 1 or goes in before it, and the scene parses.
TEST(ScenePresets, KeepAByteOrderMarkAtTheStart) {
  const std::string recipe = "SetWind 2 2\nSetLayerClip 0 0 0 10 10\nStartSnow\n";
  const struct {
    const char* name;
    std::string scene;
    std::string expected;
  } cases[] = {
      {"FirstLineRewritten", "\xEF\xBB\xBFSetWind 1 1\nStartSnow",
       "\xEF\xBB\xBF# The preset \"r\", for the 640 x 480 screen\nSetLayerClip 0 0 0 10 10\nSetWind 2 2\nStartSnow"},
      {"BeforeTheFirstLine", "\xEF\xBB\xBFStartSnow\n",
       "\xEF\xBB\xBF# The preset \"r\", for the 640 x 480 screen\nSetWind 2 2\nSetLayerClip 0 0 0 10 10\nStartSnow\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    preview::SceneTuning tuning = Model(c.scene);
    std::string why;
    ASSERT_TRUE(preview::ApplyPreset(tuning, recipe, "r.scene", &why)) << why;
    EXPECT_EQ(tuning.Text(), c.expected);
  }
}

// Authors' scenes of their own, each with what every preset must leave of
// it byte for byte: comments, set lines, the layers no recipe uses (a
// front layer behind a mask), regions, and all from StartSnow on.
struct AuthorScene {
  const char* name;
  std::string text;
  std::vector<std::string> kept;  // runs of bytes, in the order they stand
};

std::vector<AuthorScene> AuthorScenes() {
  return {
      {"CommentsVariablesAndAFrontLayer",
       "# Blizzard over the pass: the author's own.\n"
       "screen 1920 1080\n"
       "set $flakes = 500\n"
       "set @mine = \"crystal16\"\n"
       "LoadFlakeImage @mine 0\n"
       "\n"
       "# the far snow\n"
       "SetLayerClip 0 0 0 $screenWidth $screenHeight   # the whole screen\n"
       "AddFlakeGroup 0 0 $flakes 150\n"
       "# the hill in front hides the far snow; big crystals fall before it\n"
       "SetLayerRegion 9 \"hill\" 0 600\n"
       "AddFlakeGroup 9 0 40 256   # front\n"
       "ShowLayers 0 1 9 1\n"
       "StartSnow\n"
       "wait 20 frames\n"
       "SetWind 40 6   # the gust\n"
       "wait 20 frames\n",
       {"# Blizzard over the pass: the author's own.\nscreen 1920 1080\nset $flakes = 500\n"
        "set @mine = \"crystal16\"\nLoadFlakeImage @mine 0\n\n",
        "# the far snow\n", "   # the whole screen\n",
        "# the hill in front hides the far snow; big crystals fall before it\n"
        "SetLayerRegion 9 \"hill\" 0 600\nAddFlakeGroup 9 0 40 256   # front\n",
        " 9 1", "StartSnow\nwait 20 frames\nSetWind 40 6   # the gust\nwait 20 frames\n"}},
      {"AMaskOnALayerTheRecipesUse",
       "screen 800 600\r\n"
       "LoadFlakeImage \"crystal24\" 3\r\n"
       "SetWind 2 2          # calm\r\n"
       "AddFlakeGroup 0 3 50 120\r\n"
       "SetLayerRegion 1 \"hill\" 0 300 200   # the hill, half seen\r\n"
       "AddFlakeGroup 1 3 20 200\r\n"
       "ShowLayers 0 1 1 1\r\n"
       "StartSnow\r\n"
       "wait 10 frames\r\n",
       {"screen 800 600\r\nLoadFlakeImage \"crystal24\" 3\r\n", "          # calm\r\n",
        "SetLayerRegion 1 \"hill\" 0 300 200   # the hill, half seen\r\n", "StartSnow\r\nwait 10 frames\r\n"}},
      {"ASmallScreenWithClipsOnOneLine",
       "screen 320 240\n"
       "set $on = 1\n"
       "LoadFlakeImage \"crystal16\" 0\n"
       "SetLayerClip 0 0 0 100 100 7 10 10 50 50   # two clips\n"
       "AddFlakeGroup 7 0 9 255\n"
       "AddFlakeGroup 0 0 9 255 1\n"
       "AddFlakeGroup 0 0 4 99\n"
       "ShowLayers 0 $on 7 $on\n"
       "StartSnow\n"
       "wait 5 frames\n",
       {"screen 320 240\nset $on = 1\nLoadFlakeImage \"crystal16\" 0\n", " 7 10 10 50 50   # two clips\n",
        "AddFlakeGroup 7 0 9 255\n", " 7 $on", "StartSnow\nwait 5 frames\n"}},
  };
}

TEST(ScenePresets, KeepWhatTheyAreNotAboutOnAuthorsScenes) {
  for (const AuthorScene& author : AuthorScenes()) {
    for (const preview::PresetFile& preset : preview::ListPresets(kRecipes)) {
      SCOPED_TRACE(std::string(author.name) + " + " + preset.name);
      preview::SceneTuning tuning = Model(author.text);
      std::string why;
      ASSERT_TRUE(preview::ApplyPreset(tuning, ReadBytes(preset.path), preset.path, &why)) << why;
      const std::string& text = tuning.Text();
      size_t at = 0;
      for (const std::string& kept : author.kept) {
        const size_t found = text.find(kept, at);
        ASSERT_NE(found, std::string::npos) << "lost or moved: \"" << kept << "\" in\n" << text;
        at = found + kept.size();
      }
      EXPECT_EQ(CommandErrorsOf(text), 0) << text;
      ASSERT_TRUE(tuning.Undo());
      EXPECT_EQ(tuning.Text(), author.text);
    }
  }
}

// The case: blizzard on an author's 1920 x 1080 scene keeps the
// comments, the variables where they give the recipe's numbers, and the
// front layer; the counts grow with the screen's area and the status says
// by how much.
TEST(ScenePresets, BlizzardOnAnAuthorsSceneChangesOnlyItsOwnLines) {
  preview::SceneTuning tuning = Model(AuthorScenes()[0].text);
  preview::PresetApplied applied;
  std::string why;
  ASSERT_TRUE(preview::ApplyPreset(tuning, ReadBytes(kRecipes + "/blizzard.scene"), kRecipes + "/blizzard.scene",
                                   preview::PresetImageFolders{}, &applied, &why))
      << why;
  EXPECT_EQ(tuning.Text(),
            "# Blizzard over the pass: the author's own.\n"
            "screen 1920 1080\n"
            "set $flakes = 500\n"
            "set @mine = \"crystal16\"\n"
            "LoadFlakeImage @mine 0\n"
            "\n"
            "# The preset \"blizzard\", for the 1920 x 1080 screen\n"
            "SetWind 9 4\n"
            "LoadFlakeImage \"flake8\" 1\n"
            "LoadFlakeImage \"flake16\" 2\n"
            "LoadFlakeImage \"flake32\" 3\n"
            "SetLayerClip 1 0 0 $screenWidth $screenHeight\n"
            "AddFlakeGroup 1 2 1215 210\n"
            "SetLayerClip 2 0 0 $screenWidth $screenHeight\n"
            "AddFlakeGroup 2 3 169 256\n"
            "# the far snow\n"
            "SetLayerClip 0 0 0 $screenWidth $screenHeight   # the whole screen\n"
            "AddFlakeGroup 0 1 3375 150\n"
            "# the hill in front hides the far snow; big crystals fall before it\n"
            "SetLayerRegion 9 \"hill\" 0 600\n"
            "AddFlakeGroup 9 0 40 256   # front\n"
            "ShowLayers 0 1 9 1 1 1 2 1\n"
            "StartSnow\n"
            "wait 20 frames\n"
            "SetWind 40 6   # the gust\n"
            "wait 20 frames\n");
  EXPECT_EQ(applied.summary, "blizzard: 3 groups, counts scaled \u00d76.75 for 1920\u00d71080");
  EXPECT_EQ(CommandErrorsOf(tuning.Text()), 0);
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

// A recipe with its images beside it as the bundled ones have them
// (recipes/ and ../images/), and an author's scene with its own archive
// folder art/, which may hold files of the preset's image names.
struct PresetWithImages {
  PresetWithImages() {
    std::filesystem::create_directories(scratch.Path() / "recipes");
    std::filesystem::create_directories(scratch.Path() / "images");
    std::filesystem::create_directories(scratch.Path() / "scene" / "art");
    WriteText(recipe, ReadBytes(kRecipes + "/blizzard.scene"));
    for (const char* name : {"flake8", "flake16", "flake32"})
      for (const char* extension : {".alpha", ".png"})
        WriteText(Source(std::string(name) + extension), ReadBytes(kImagesFolder + "/" + name + extension));
    folders.recipeFolder = [](const preview::Scene& scene) { return preview::ResolveArchiveFolder(scene, ""); };
    folders.sceneFolder = Art("");
  }
  std::string Source(const std::string& file) const { return scratch.File("images/" + file); }
  std::string Art(const std::string& file) const { return (scratch.Path() / "scene" / "art" / file).string(); }
  std::vector<std::string> ArtFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Art("")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  ScratchFolder scratch;
  const std::string recipe = scratch.File("recipes/blizzard.scene");
  preview::PresetImageFolders folders;
};

TEST(ScenePresets, BringTheirImagesAndNeverWriteOverTheAuthors) {
  const std::vector<std::string> all = {"flake16.alpha", "flake16.png", "flake32.alpha", "flake32.png",
                                        "flake8.alpha",  "flake8.png"};
  const struct {
    const char* name;
    std::map<std::string, std::string> authors;  // art/'s files before: name, bytes ("=": the preset's own)
    std::string refusal;                         // empty: applied
  } cases[] = {
      {"NoneThere", {}, ""},
      {"AnIdenticalOneIsLeft", {{"flake16.alpha", "="}, {"flake16.png", "="}}, ""},
      {"AnIdenticalRecordAlone", {{"flake32.alpha", "="}}, ""},
      {"ADifferingPicture", {{"flake16.png", "not the preset's"}}, "own flake16.png"},
      {"ARecordThePresetHasNot", {{"flake8.alpha", "x"}, {"flake8.png", "="}}, "own flake8.alpha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PresetWithImages files;
    std::map<std::string, tool_files::FileIdentity> before;
    for (const auto& [name, bytes] : c.authors) {
      WriteText(files.Art(name), bytes == "=" ? ReadBytes(files.Source(name)) : bytes);
      before[name] = tool_files::IdentityOf(files.Art(name));
    }
    if (std::string(c.name) == "ARecordThePresetHasNot") std::filesystem::remove(files.Source("flake8.alpha"));
    const std::string scene = AuthorScenes()[0].text;
    preview::SceneTuning tuning = Model(scene);
    preview::PresetApplied applied;
    std::string why;
    const bool done = preview::ApplyPreset(tuning, ReadBytes(files.recipe), files.recipe, files.folders, &applied, &why);
    // The author's files are never written, either way.
    for (const auto& [name, identity] : before) EXPECT_EQ(tool_files::IdentityOf(files.Art(name)), identity) << name;
    if (!c.refusal.empty()) {
      ASSERT_FALSE(done);
      EXPECT_THAT(why, HasSubstr(c.refusal));
      EXPECT_THAT(why, HasSubstr(files.Art("")));
      // Nothing changed: no edit, no file copied, no temporary file left.
      EXPECT_EQ(tuning.Text(), scene);
      EXPECT_FALSE(tuning.CanUndo());
      std::vector<std::string> names;
      for (const auto& [name, bytes] : c.authors) names.push_back(name);
      EXPECT_EQ(files.ArtFiles(), names);
      continue;
    }
    ASSERT_TRUE(done) << why;
    EXPECT_EQ(files.ArtFiles(), all);
    for (const std::string& name : all) EXPECT_EQ(ReadBytes(files.Art(name)), ReadBytes(files.Source(name))) << name;
    EXPECT_EQ(applied.copiedFiles.size(), all.size() - c.authors.size());
    EXPECT_THAT(applied.summary, HasSubstr("copied into " + files.Art("")));
    // Undo takes the whole preset back in one step.
    ASSERT_TRUE(tuning.Undo());
    EXPECT_EQ(tuning.Text(), scene);
    EXPECT_FALSE(tuning.CanUndo());
  }
}

TEST(ScenePresets, RefuseAnImageTheirFolderLacks) {
  PresetWithImages files;
  for (const char* extension : {".alpha", ".png"}) std::filesystem::remove(files.Source(std::string("flake32") + extension));
  preview::SceneTuning tuning = Model(AuthorScenes()[0].text);
  preview::PresetApplied applied;
  std::string why;
  EXPECT_FALSE(preview::ApplyPreset(tuning, ReadBytes(files.recipe), files.recipe, files.folders, &applied, &why));
  EXPECT_THAT(why, HasSubstr("image flake32 is not in"));
  EXPECT_TRUE(files.ArtFiles().empty());
  EXPECT_FALSE(tuning.CanUndo());
}

}  // namespace
}  // namespace preview_test
