// The studio's edits of lines: groups and layers added and removed, a slot's
// image changed to an archive image or a made flake, the background swapped
// for a picture of the author's. Each is one step to undo, leaves a scene
// that plays, and writes files only into the archive folder, never over an
// author's file that differs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "preview/preview_test_support.h"
#include "tools/preview/studio/studio.h"
#include "tools/preview/tuning/image_choices.h"
#include "tools/preview/tuning/scene_structure.h"

namespace preview_test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

const char kScene[] =
    "background \"landscape.png\"\n"
    "LoadFlakeImage \"flake16\" 0   # mine\n"
    "SetLayerClip 0 0 0 $screenWidth $screenHeight\n"
    "AddFlakeGroup 0 0 300 256\n"
    "ShowLayers 0 1\n"
    "StartSnow\n"
    "wait 2000 frames\n";

// A studio over kScene in a scratch folder whose archive folder holds
// copies of the build's flake16 and landscape.
struct StudioOverScratch {
  StudioOverScratch() {
    fs::create_directories(archive);
    for (const char* file : {"flake16.alpha", "flake8.png", "landscape.png", "hill.png"})
      fs::copy_file(kImagesFolder + "/" + file, archive + "/" + file);
    WriteText(scene, kScene);
    preview::StudioOptions options;
    options.scenePath = scene;
    options.screenshotFolder = scratch.File("shots");
    const std::string folder = archive;
    studio = std::make_unique<preview::Studio>(
        options,
        [folder](const preview::Scene& s, preview::PlaySetup* setup, std::string*) {
          setup->modulePath = kModulePath;
          setup->archiveFolder = folder;
          setup->seed = s.seed.value_or(preview::kDefaultSeed);
          return true;
        },
        log);
    EXPECT_EQ(studio->Open(20), preview::StudioOpening::Playing) << log.str();
  }
  // The edit took, plays with no failed command, and one undo gives the
  // scene back byte for byte.
  void ExpectOneUndoStep(const std::string& before) {
    studio->FinishReplay();
    EXPECT_FALSE(studio->StatusIsError()) << studio->Status();
    EXPECT_NE(studio->Tuning().Text(), before);
    EXPECT_EQ(studio->CommandErrors(), 0) << log.str();
    studio->Undo();
    EXPECT_EQ(studio->Tuning().Text(), before);
  }
  ScratchFolder scratch;
  const std::string scene = scratch.File("room.scene");
  const std::string archive = scratch.File("art");
  std::ostringstream log;
  std::unique_ptr<preview::Studio> studio;
};

TEST(StudioStructure, GroupsAndLayersAreOneStepEachAndPlay) {
  StudioOverScratch under;
  preview::Studio& studio = *under.studio;
  const int64_t flakes = studio.Shown().layerFlakes[0];
  studio.AddGroup(0);
  studio.FinishReplay();
  EXPECT_EQ(studio.Shown().layerFlakes[0], flakes + preview::kAddedGroupCount);
  EXPECT_THAT(studio.Status(), HasSubstr("added a group to layer 0, line 5"));
  under.ExpectOneUndoStep(kScene);

  studio.AddLayer();
  studio.FinishReplay();
  EXPECT_EQ(studio.Shown().layerFlakes[1], preview::kAddedGroupCount);
  EXPECT_TRUE(studio.Shown().layerShown[1]);
  under.ExpectOneUndoStep(kScene);

  // With a second layer, the first one goes whole, and a group of it
  // alone leaves its clip.
  studio.AddLayer();
  const std::string twoLayers = studio.Tuning().Text();
  studio.RemoveLayer(0);
  studio.FinishReplay();
  EXPECT_EQ(studio.Shown().layerFlakes[0], 0);
  EXPECT_EQ(studio.Tuning().Text().find(" 0 0 300 256"), std::string::npos);
  under.ExpectOneUndoStep(twoLayers);
  studio.RemoveGroup(4);
  studio.FinishReplay();
  EXPECT_EQ(studio.Tuning().Text().find("AddFlakeGroup 0"), std::string::npos);
  EXPECT_NE(studio.Tuning().Text().find("SetLayerClip 0"), std::string::npos);
  under.ExpectOneUndoStep(twoLayers);
  studio.Undo();
  EXPECT_EQ(studio.Tuning().Text(), kScene);

  // The scene's last group stays: StartSnow needs one.
  studio.RemoveGroup(4);
  EXPECT_TRUE(studio.StatusIsError());
  EXPECT_THAT(studio.Status(), HasSubstr("StartSnow needs"));
  studio.RemoveLayer(0);
  EXPECT_THAT(studio.Status(), HasSubstr("StartSnow needs"));
  EXPECT_EQ(studio.Tuning().Text(), kScene);
  EXPECT_EQ(ReadBytes(under.scene), kScene) << "an edit alone writes nothing";
}

TEST(StudioStructure, ASlotTakesAnArchiveImageOrAMadeFlake) {
  StudioOverScratch under;
  preview::Studio& studio = *under.studio;
  EXPECT_THAT(studio.ArchiveImages(), Contains("flake16"));
  EXPECT_THAT(studio.ArchiveImages(), Contains("flake8"));

  studio.ChangeSlotImage(4, "flake8");
  EXPECT_EQ(studio.Tuning().Text(), std::string(kScene).replace(std::string(kScene).find("\"flake16\""), 9, "\"flake8\""));
  under.ExpectOneUndoStep(kScene);

  // A usual flake is made into the archive folder as snow-pack --make
  // makes it, and the slot loads it.
  const preview::FlakeChoice crystal{"crystal16", "crystal", 16};
  studio.ChangeSlotToFlake(4, crystal);
  EXPECT_THAT(studio.Tuning().Text(), HasSubstr("LoadFlakeImage \"crystal16\" 0   # mine\n"));
  EXPECT_EQ(ReadBytes(under.archive + "/crystal16.alpha"), ReadBytes(kImagesFolder + "/crystal16.alpha"));
  std::string why;
  const auto alpha = preview::ReadImageAlpha(under.archive, "crystal16", &why);
  ASSERT_TRUE(alpha.has_value()) << why;
  EXPECT_EQ(alpha->width, 16);
  EXPECT_EQ(alpha->alpha.size(), 256u);
  EXPECT_GT(alpha->alpha[8 * 16 + 8], 200) << "the crystal's centre is opaque";
  EXPECT_EQ(alpha->alpha[0], 0) << "its corner is clear";
  under.ExpectOneUndoStep(kScene);

  // An author's own file of a flake's name that differs is never written
  // over: nothing changes, and the status says which file.
  WriteText(under.archive + "/soft8.png", "mine");
  studio.ChangeSlotToFlake(4, {"soft8", "soft", 8});
  EXPECT_TRUE(studio.StatusIsError());
  EXPECT_THAT(studio.Status(), HasSubstr("has its own soft8.png"));
  EXPECT_EQ(ReadBytes(under.archive + "/soft8.png"), "mine");
  EXPECT_FALSE(fs::exists(under.archive + "/soft8.alpha"));
  EXPECT_EQ(studio.Tuning().Text(), kScene);
}

TEST(StudioStructure, TheBackgroundIsSwappedForAShotOfTheAuthors) {
  StudioOverScratch under;
  preview::Studio& studio = *under.studio;
  // A shot of the author's in the screenshot folder, outside the archive.
  studio.WritePictureShot();
  const std::vector<std::string> pictures = studio.BackgroundPictures();
  ASSERT_EQ(pictures.size(), 1u);
  const std::string shot = pictures[0];
  EXPECT_THAT(shot, HasSubstr("shots/room-shot-0001.png"));

  studio.SwapBackground(1, shot);
  studio.FinishReplay();
  EXPECT_EQ(studio.Tuning().Text(), std::string(kScene).replace(12, 13, "room-shot-0001.png"));
  EXPECT_EQ(ReadBytes(under.archive + "/room-shot-0001.png"), ReadBytes(shot)) << "copied into the archive folder";
  EXPECT_TRUE(studio.Shown().picture.rgb != ReadRgb(under.archive + "/landscape.png").rgb);
  under.ExpectOneUndoStep(kScene);

  // One of the archive's own pictures needs no copy.
  studio.SwapBackground(1, under.archive + "/hill.png");
  EXPECT_THAT(studio.Tuning().Text(), HasSubstr("background \"hill.png\"\n"));
  under.ExpectOneUndoStep(kScene);

  // A picture of that name in the archive folder that differs stays.
  fs::create_directories(under.scratch.File("other"));
  fs::copy_file(kImagesFolder + "/textbox.png", under.scratch.File("other/hill.png"));
  studio.SwapBackground(1, under.scratch.File("other/hill.png"));
  EXPECT_TRUE(studio.StatusIsError());
  EXPECT_THAT(studio.Status(), HasSubstr("has its own hill.png"));
  EXPECT_EQ(ReadBytes(under.archive + "/hill.png"), ReadBytes(kImagesFolder + "/hill.png"));
  EXPECT_EQ(studio.Tuning().Text(), kScene);
}

}  // namespace
}  // namespace preview_test
