// The studio without a window: edits replayed at the frame on display and
// saved, undo and redo, the timeline's keys, reloads and the faults of
// opening, each checked against a replay of the scene from its first line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "preview/preview_test_support.h"
#include "tools/preview/play/scene_player.h"
#include "tools/preview/studio/screenshot_names.h"
#include "tools/preview/studio/studio.h"
#include "tools/preview/tuning/unsaved_copy.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;
using preview::StudioCommand;

// One clip on the left of the screen, with CRLF line ends and a comment
// that a save must keep.
std::string ClipScene(int clipWidth) {
  return "archive \"" + kImagesFolder + "\"\r\nbackground \"landscape.png\"\r\nLoadFlakeImage \"flake16\" 0\r\n" +
         "# the clip to tune\r\nSetLayerClip 0  40 100 " + std::to_string(clipWidth) +
         " 200   # x y w h\r\nAddFlakeGroup 0 0 400 256\r\nShowLayers 0 1\r\nStartSnow\r\nwait 2000 frames\r\n";
}

preview::PlaySetupMaker SetupMaker() {
  return [](const preview::Scene& scene, preview::PlaySetup* setup, std::string*) {
    setup->modulePath = kModulePath;
    setup->archiveFolder = kImagesFolder;
    setup->seed = scene.seed.value_or(preview::kDefaultSeed);
    return true;
  };
}

// The frame of the scene text as a replay from line 1 gives it. The filter
// is one per process: taken before a studio plays.
vengine::RgbImage FrameOf(const std::string& text, int64_t frame,
                          const preview::PlaySetupMaker& maker = SetupMaker()) {
  preview::ParseOutcome parsed = preview::ParseScene(text, "t.scene");
  EXPECT_TRUE(parsed.scene.has_value());
  preview::PlaySetup setup;
  maker(*parsed.scene, &setup, nullptr);
  std::ostringstream report;
  std::string error;
  const auto shown = preview::ReplayToFrame(*parsed.scene, setup, frame, report, &error);
  EXPECT_TRUE(shown.has_value()) << error;
  return shown ? shown->picture : vengine::RgbImage{};
}

// A studio over a scene file in a scratch folder, opened at a frame.
struct StudioUnderTest {
  explicit StudioUnderTest(const std::string& text, int64_t frame = 30,
                           preview::PlaySetupMaker setupMaker = SetupMaker())
      : maker(std::move(setupMaker)) {
    WriteText(scene, text);
    Reopen(frame);
  }
  // A new studio on the same file, as the next start of the program; the
  // old one goes first (one filter per process).
  void Reopen(int64_t frame = 30) {
    studio.reset();
    preview::StudioOptions options;
    options.scenePath = scene;
    options.screenshotFolder = scratch.File("shots");
    studio = std::make_unique<preview::Studio>(options, maker, log);
    opening = studio->Open(frame);
  }
  preview::PlaySetupMaker maker;
  ScratchFolder scratch;
  const std::string scene = scratch.File("clip.scene");
  std::ostringstream log;
  std::unique_ptr<preview::Studio> studio;
  preview::StudioOpening opening = preview::StudioOpening::SceneFault;
};

size_t ValueOf(const preview::SceneTuning& tuning, preview::TunableKind kind) {
  for (size_t i = 0; i < tuning.Values().size(); ++i)
    if (tuning.Values()[i].kind == kind) return i;
  ADD_FAILURE() << "no such value";
  return 0;
}

// The panel's edit is played at the frame on display, is the frame a
// replay of the edited text gives, and a save writes that text: the old
// bytes with the one number changed.
TEST(Studio, AnEditIsReplayedAtTheFrameShownAndSavedByteForByte) {
  const vengine::RgbImage before = FrameOf(ClipScene(200), 30), after = FrameOf(ClipScene(240), 30);
  StudioUnderTest under(ClipScene(200));
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  EXPECT_EQ(studio.ShownFrame(), 30);
  EXPECT_TRUE(studio.Shown().picture.rgb == before.rgb);

  studio.Edit({{ValueOf(studio.Tuning(), preview::TunableKind::ClipWidth), 240}}, false);
  studio.FinishReplay();
  EXPECT_EQ(studio.ShownFrame(), 30);
  EXPECT_TRUE(studio.Shown().picture.rgb == after.rgb);
  EXPECT_TRUE(studio.HasUnsavedChanges());
  EXPECT_THAT(studio.TitleText(), HasSubstr("clip.scene (changed) | frame 30"));
  EXPECT_EQ(ReadBytes(under.scene), ClipScene(200)) << "an edit alone writes nothing";

  studio.Save();
  EXPECT_EQ(ReadBytes(under.scene), ClipScene(240));
  EXPECT_FALSE(studio.HasUnsavedChanges());
  EXPECT_THAT(under.log.str(), HasSubstr("saved " + under.scene));
}

// The steps of a drag are one edit: one undo takes the whole drag back, one
// redo brings it again, and each shows the frame of the text it leaves.
TEST(Studio, UndoAndRedoStepOverAWholeDrag) {
  const vengine::RgbImage before = FrameOf(ClipScene(200), 30), after = FrameOf(ClipScene(240), 30);
  StudioUnderTest under(ClipScene(200));
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  const size_t width = ValueOf(studio.Tuning(), preview::TunableKind::ClipWidth);
  studio.Edit({{width, 210}}, false);
  for (int32_t step : {220, 230, 240}) studio.Edit({{width, step}}, true);
  studio.EndDrag();
  studio.FinishReplay();
  EXPECT_EQ(studio.Tuning().Text(), ClipScene(240));

  ASSERT_TRUE(studio.Carry(StudioCommand::Undo));
  studio.FinishReplay();
  EXPECT_EQ(studio.Tuning().Text(), ClipScene(200));
  EXPECT_FALSE(studio.HasUnsavedChanges());
  EXPECT_TRUE(studio.Shown().picture.rgb == before.rgb);

  ASSERT_TRUE(studio.Carry(StudioCommand::Redo));
  studio.FinishReplay();
  EXPECT_EQ(studio.Tuning().Text(), ClipScene(240));
  EXPECT_TRUE(studio.Shown().picture.rgb == after.rgb);
}

// A drag's next value while a young replay is under way waits for it, and
// is then played: the frame reached is the edited scene's.
TEST(Studio, ADragsValueWaitsForAYoungReplayAndIsNotLost) {
  const vengine::RgbImage dragged = FrameOf(ClipScene(240), 1500);
  StudioUnderTest under(ClipScene(200), 1);
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  const size_t width = ValueOf(studio.Tuning(), preview::TunableKind::ClipWidth);
  studio.Edit({{width, 210}}, false);
  studio.GoToFrame(1500);
  studio.Edit({{width, 240}}, true);
  studio.FinishReplay();
  studio.FinishReplay();
  EXPECT_EQ(studio.ShownFrame(), 1500);
  EXPECT_EQ(studio.Tuning().Text(), ClipScene(240));
  EXPECT_TRUE(studio.Shown().picture.rgb == dragged.rgb);
}

// The timeline's commands pause and move to the frames a replay gives;
// a picture shot is the frame shown, numbered after the shots before it.
TEST(Studio, TimelineCommandsShowTheReplayedFramesAndShotsAreNumbered) {
  const int64_t page = 1000 / 42;
  std::map<int64_t, vengine::RgbImage> frames;
  for (int64_t frame : {int64_t{41}, int64_t{40}, 40 - page, int64_t{1}}) frames[frame] = FrameOf(ClipScene(200), frame);
  StudioUnderTest under(ClipScene(200), 40);
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  const struct {
    StudioCommand command;
    int64_t frame;
  } steps[] = {{StudioCommand::FrameOn, 41},   {StudioCommand::FrameBack, 40}, {StudioCommand::SecondBack, 40 - page},
               {StudioCommand::SecondOn, 40},  {StudioCommand::FirstFrame, 1}, {StudioCommand::FrameBack, 1}};
  for (const auto& step : steps) {
    ASSERT_TRUE(studio.Carry(step.command));
    ASSERT_TRUE(studio.Carry(StudioCommand::PictureShot));
    EXPECT_TRUE(studio.Paused());
    EXPECT_EQ(studio.ShownFrame(), step.frame);
    EXPECT_TRUE(studio.Shown().picture.rgb == frames[step.frame].rgb) << "frame " << step.frame;
  }
  const std::string shots = under.scratch.File("shots");
  EXPECT_TRUE(ReadRgb(shots + "/clip-shot-0002.png").rgb == frames[40].rgb);
  EXPECT_EQ(preview::NextScreenshotPath(shots, "clip"), shots + "/clip-shot-0007.png");
  EXPECT_THAT(under.log.str(), HasSubstr("screenshot " + shots + "/clip-shot-0006.png (frame 1)"));
  // The shell's own commands are left to it.
  for (StudioCommand shells : {StudioCommand::TogglePanel, StudioCommand::Quit, StudioCommand::WindowShot})
    EXPECT_FALSE(studio.Carry(shells));
}

// Runs the studio's loop until the log holds text, or two seconds pass.
bool AdvanceUntilLogged(StudioUnderTest& under, const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    under.studio->Advance(std::chrono::steady_clock::now());
    if (under.log.str().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A change on disk reloads the scene at the frame on display, unless the
// panel holds changes: those are kept, and saving then refuses.
TEST(Studio, AChangeOnDiskReloadsUnlessThePanelHoldsChanges) {
  const vengine::RgbImage reloaded = FrameOf(ClipScene(120), 30);
  StudioUnderTest under(ClipScene(200));
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  ASSERT_TRUE(studio.Carry(StudioCommand::TogglePause));
  WriteText(under.scene, ClipScene(120));
  ASSERT_TRUE(AdvanceUntilLogged(under, "reloaded " + under.scene + " at frame 30")) << under.log.str();
  EXPECT_TRUE(studio.TakeChanges().reloaded);
  studio.FinishReplay();
  EXPECT_TRUE(studio.Shown().picture.rgb == reloaded.rgb);

  studio.Edit({{ValueOf(studio.Tuning(), preview::TunableKind::ClipWidth), 240}}, false);
  WriteText(under.scene, ClipScene(100));
  ASSERT_TRUE(AdvanceUntilLogged(under, "the panel's changes are kept")) << under.log.str();
  EXPECT_TRUE(studio.HasUnsavedChanges());
  studio.Save();
  EXPECT_THAT(under.log.str(), HasSubstr("not saved: "));
  EXPECT_EQ(ReadBytes(under.scene), ClipScene(100));
}

// A drawn picture changed on disk is read again on the reload, though the
// replays in between take the pictures the last one read.
TEST(Studio, APictureChangedOnDiskIsReadAgainOnTheReload) {
  namespace fs = std::filesystem;
  ScratchFolder pictures;
  const auto archiveOf = [&](const std::string& name, const std::string& background) {
    const std::string folder = pictures.File(name);
    fs::create_directories(folder);
    fs::copy_file(kImagesFolder + "/" + background, folder + "/landscape.png");
    for (const char* flake : {"flake16.alpha", "flake16.png"})
      fs::copy_file(kImagesFolder + "/" + flake, folder + "/" + flake);
    return folder;
  };
  const std::string shown = archiveOf("shown", "landscape.png");
  const std::string changed = archiveOf("changed", "hill.png");
  const auto makerFor = [](const std::string& folder) -> preview::PlaySetupMaker {
    return [folder](const preview::Scene& scene, preview::PlaySetup* setup, std::string*) {
      setup->modulePath = kModulePath;
      setup->archiveFolder = folder;
      setup->seed = scene.seed.value_or(preview::kDefaultSeed);
      return true;
    };
  };
  // The frames of both folders first: one filter per process.
  const vengine::RgbImage before = FrameOf(ClipScene(200), 30, makerFor(shown));
  const vengine::RgbImage after = FrameOf(ClipScene(200), 30, makerFor(changed));
  ASSERT_FALSE(before.rgb == after.rgb);

  StudioUnderTest under(ClipScene(200), 30, makerFor(shown));
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  ASSERT_TRUE(studio.Carry(StudioCommand::TogglePause));
  // A jump back and on again replays with the pictures read already.
  studio.Carry(StudioCommand::FirstFrame);
  studio.FinishReplay();
  fs::copy_file(changed + "/landscape.png", shown + "/landscape.png", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(AdvanceUntilLogged(under, "reloaded " + under.scene + " at frame 1")) << under.log.str();
  studio.FinishReplay();
  ASSERT_EQ(studio.Shown().frame, 1);
  studio.GoToFrame(30);
  studio.FinishReplay();
  EXPECT_TRUE(studio.Shown().picture.rgb == after.rgb);
}

// Opening tells a scene that cannot be read or played from a module that
// cannot play it, with the messages of a headless run.
TEST(Studio, OpeningTellsSceneFaultsFromPlayFaults) {
  StudioUnderTest broken(ClipScene(200) + "Snowfall 3\r\n");
  EXPECT_EQ(broken.opening, preview::StudioOpening::SceneFault);
  EXPECT_THAT(broken.log.str(), HasSubstr("clip.scene:10:1: error: expected a step"));

  ScratchFolder scratch;
  std::ostringstream log;
  preview::StudioOptions options;
  options.scenePath = scratch.File("missing.scene");
  preview::Studio missing(options, SetupMaker(), log);
  EXPECT_EQ(missing.Open(1), preview::StudioOpening::SceneFault);
  EXPECT_THAT(log.str(), HasSubstr("missing.scene: error: no such scene file"));

  options.scenePath = scratch.File("fine.scene");
  WriteText(options.scenePath, ClipScene(200));
  preview::Studio noModule(
      options,
      [](const preview::Scene&, preview::PlaySetup* setup, std::string*) {
        setup->modulePath = "/nonexistent/revi.vov";
        setup->archiveFolder = kImagesFolder;
        return true;
      },
      log);
  EXPECT_EQ(noModule.Open(1), preview::StudioOpening::PlayFault);
  EXPECT_FALSE(noModule.Playing());
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// A stop with unsaved changes writes them beside the scene, never over it,
// and the next start offers them as changes to the scene as it is: taken
// back they are unsaved changes again, played at the frame shown, and
// saving them writes the scene and removes the copy. Without changes a stop
// writes nothing.
TEST(StudioUnsaved, AStopKeepsTheChangesAndTheNextStartTakesThemBack) {
  const vengine::RgbImage edited = FrameOf(ClipScene(240), 30);
  StudioUnderTest under(ClipScene(200));
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  const std::string copy = under.scene + ".unsaved";
  EXPECT_TRUE(under.studio->KeepUnsavedChanges("stopped by signal 15"));
  EXPECT_FALSE(Exists(copy)) << "a copy without changes";

  under.studio->Edit({{ValueOf(under.studio->Tuning(), preview::TunableKind::ClipWidth), 240}}, false);
  EXPECT_TRUE(under.studio->KeepUnsavedChanges("stopped by signal 15"));
  EXPECT_THAT(under.log.str(), HasSubstr("stopped by signal 15 with unsaved changes; they are kept in " + copy));
  EXPECT_EQ(ReadBytes(under.scene), ClipScene(200));
  const std::string written = ReadBytes(copy);
  // A comment line, then the edited scene byte for byte: the copy is a
  // scene itself.
  ASSERT_EQ(written.substr(0, 35), "# snow-preview: unsaved changes to ");
  EXPECT_EQ(written.substr(written.find('\n') + 1), ClipScene(240));
  EXPECT_TRUE(preview::ParseScene(written, "copy.scene").scene.has_value());

  under.Reopen();
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  ASSERT_TRUE(studio.OfferedCopy().has_value());
  EXPECT_TRUE(studio.OfferedCopy()->baseMatches);
  EXPECT_THAT(under.log.str(), HasSubstr("note: " + copy + " holds changes to this scene that were not saved"));
  EXPECT_FALSE(studio.HasUnsavedChanges()) << "offered, not yet taken back";
  ASSERT_TRUE(studio.RestoreUnsavedCopy());
  studio.FinishReplay();
  EXPECT_EQ(studio.Tuning().Text(), ClipScene(240));
  EXPECT_TRUE(studio.HasUnsavedChanges());
  EXPECT_TRUE(studio.Shown().picture.rgb == edited.rgb);
  EXPECT_TRUE(Exists(copy)) << "the copy goes only once its changes are saved or discarded";
  studio.Save();
  EXPECT_EQ(ReadBytes(under.scene), ClipScene(240));
  EXPECT_FALSE(Exists(copy));
}

// What the author decides about an offered copy, and about restored changes
// at quitting: the copy stays or goes as the table says, and the scene is
// never written.
TEST(StudioUnsaved, TheAuthorsAnswersKeepOrRemoveTheCopy) {
  enum class Answer { KeepForLater, DiscardCopy, RestoreThenDiscardAtQuit };
  const struct {
    const char* name;
    Answer answer;
    bool copyStays;
  } cases[] = {
      {"decide later", Answer::KeepForLater, true},
      {"discard the copy", Answer::DiscardCopy, false},
      {"restore, then quit discarding", Answer::RestoreThenDiscardAtQuit, false},
  };
  for (const auto& c : cases) {
    StudioUnderTest under(ClipScene(200));
    const std::string copy = under.scene + ".unsaved";
    std::string error;
    ASSERT_TRUE(preview::WriteUnsavedCopy(under.scene, ClipScene(200), ClipScene(240), &error)) << error;
    under.Reopen();
    ASSERT_TRUE(under.studio->OfferedCopy().has_value()) << c.name;
    switch (c.answer) {
      case Answer::KeepForLater: under.studio->KeepUnsavedCopyForLater(); break;
      case Answer::DiscardCopy: under.studio->DiscardUnsavedCopy(); break;
      case Answer::RestoreThenDiscardAtQuit:
        ASSERT_TRUE(under.studio->RestoreUnsavedCopy()) << c.name;
        under.studio->DiscardUnsavedChanges();
        break;
    }
    EXPECT_FALSE(under.studio->OfferedCopy().has_value()) << c.name;
    EXPECT_EQ(Exists(copy), c.copyStays) << c.name;
    EXPECT_EQ(ReadBytes(under.scene), ClipScene(200)) << c.name;
  }
}

// The scene changed on disk after the copy was made (or the copy is not
// one): its changes are not carried onto the new text, it is offered as it
// is to compare, and taking it back refuses.
TEST(StudioUnsaved, ACopyMadeOnAnotherTextIsOfferedOnlyToLookAt) {
  const struct {
    const char* name;
    std::string copyText;  // empty: a copy made on ClipScene(200)
  } cases[] = {
      {"the scene changed since", ""},
      {"no first line of a copy", ClipScene(240)},
  };
  for (const auto& c : cases) {
    StudioUnderTest under(ClipScene(200));
    const std::string copy = under.scene + ".unsaved";
    std::string error;
    if (c.copyText.empty()) {
      ASSERT_TRUE(preview::WriteUnsavedCopy(under.scene, ClipScene(200), ClipScene(240), &error)) << error;
      WriteText(under.scene, ClipScene(120));
    } else {
      WriteText(copy, c.copyText);
    }
    const std::string onDisk = ReadBytes(under.scene);
    under.Reopen();
    ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
    preview::Studio& studio = *under.studio;
    ASSERT_TRUE(studio.OfferedCopy().has_value()) << c.name;
    EXPECT_FALSE(studio.OfferedCopy()->baseMatches) << c.name;
    EXPECT_THAT(under.log.str(), HasSubstr("the scene has changed on disk since they were made")) << c.name;
    EXPECT_FALSE(studio.RestoreUnsavedCopy()) << c.name;
    EXPECT_EQ(studio.Tuning().Text(), onDisk) << c.name;
    EXPECT_FALSE(studio.HasUnsavedChanges()) << c.name;
    EXPECT_TRUE(Exists(copy)) << c.name;
  }
}

// A save refused because the file is read-only says so, and saving anyway
// writes it and keeps its mode.
TEST(StudioUnsaved, AReadOnlySceneIsSavedOnlyWhenAskedAnyway) {
  StudioUnderTest under(ClipScene(200));
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  ASSERT_EQ(::chmod(under.scene.c_str(), 0444), 0);
  studio.Edit({{ValueOf(studio.Tuning(), preview::TunableKind::ClipWidth), 240}}, false);
  studio.Save();
  EXPECT_TRUE(studio.SaveRefusedAsReadOnly());
  EXPECT_TRUE(studio.HasUnsavedChanges());
  EXPECT_EQ(ReadBytes(under.scene), ClipScene(200));
  studio.SaveAnyway();
  EXPECT_FALSE(studio.SaveRefusedAsReadOnly());
  EXPECT_FALSE(studio.HasUnsavedChanges());
  EXPECT_EQ(ReadBytes(under.scene), ClipScene(240));
  struct stat info {};
  ASSERT_EQ(::stat(under.scene.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
}

// A studio over an author's scene in its own folder, whose images are read
// from the archive folder the scene names, as snow-preview reads them.
struct AuthorStudio {
  explicit AuthorStudio(const std::string& text) {
    std::filesystem::create_directories(scratch.Path() / "art");
    WriteText(scene, text);
    preview::StudioOptions options;
    options.scenePath = scene;
    options.screenshotFolder = scratch.File("shots");
    studio = std::make_unique<preview::Studio>(
        options,
        [](const preview::Scene& played, preview::PlaySetup* setup, std::string*) {
          setup->modulePath = kModulePath;
          setup->archiveFolder = preview::ResolveArchiveFolder(played, "");
          setup->seed = played.seed.value_or(preview::kDefaultSeed);
          return true;
        },
        log);
    opening = studio->Open(30);
  }
  ScratchFolder scratch;
  const std::string scene = scratch.File("pass.scene");
  std::ostringstream log;
  std::unique_ptr<preview::Studio> studio;
  preview::StudioOpening opening = preview::StudioOpening::SceneFault;
};

// The bundled recipes beside the build's images, as snow-preview offers them.
const std::string kBuiltRecipes = kImagesFolder + "/../recipes";

// The case from the panel: blizzard on an author's 1920 x 1080
// scene whose archive folder has none of the preset's images. They are
// copied, every group plays, the comments and the front layer stay, and
// the status says how the counts were scaled.
TEST(Studio, APresetBringsItsImagesAndKeepsTheAuthorsLines) {
  const std::string scene =
      "# The pass in a blizzard.\n"
      "screen 1920 1080\n"
      "archive \"art\"\n"
      "set $flakes = 500\n"
      "# the far snow\n"
      "SetLayerClip 0 0 0 $screenWidth $screenHeight\n"
      "# the front layer: its own clip, no images needed\n"
      "SetLayerClip 6 0 0 100 100\n"
      "StartSnow\n"
      "wait 2000 frames\n";
  AuthorStudio under(scene);
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  studio.ApplyPresetFile(kBuiltRecipes + "/blizzard.scene");
  EXPECT_FALSE(studio.StatusIsError()) << studio.Status();
  EXPECT_THAT(studio.Status(), HasSubstr("blizzard: 3 groups, counts scaled \u00d76.75 for 1920\u00d71080; "
                                         "flake8, flake16, flake32 copied into "));
  EXPECT_EQ(studio.CommandErrors(), 0) << under.log.str();
  for (const char* file : {"flake8.alpha", "flake8.png", "flake16.alpha", "flake16.png", "flake32.png"})
    EXPECT_EQ(ReadBytes(under.scratch.File(std::string("art/") + file)), ReadBytes(kImagesFolder + "/" + file));
  const std::string& text = studio.Tuning().Text();
  EXPECT_THAT(text, HasSubstr("# The pass in a blizzard.\nscreen 1920 1080\narchive \"art\"\nset $flakes = 500\n"));
  EXPECT_THAT(text, HasSubstr("# the far snow\nSetLayerClip 0 0 0 $screenWidth $screenHeight\n"
                              "# the front layer: its own clip, no images needed\nSetLayerClip 6 0 0 100 100\n"));
  EXPECT_THAT(text, HasSubstr("AddFlakeGroup 0 0 3375 150\n"));
  studio.Undo();
  EXPECT_EQ(studio.Tuning().Text(), scene);
}

// A preset that leaves a failed command names the first one and why, not
// only how many there are.
TEST(Studio, APresetsStatusNamesTheFirstFailedCommand) {
  AuthorStudio under("archive \"art\"\nStartSnow\nwait 100 frames\n");
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  const std::string recipe = under.scratch.File("bare.scene");
  // Its image is no image record: copied, but the filter refuses it (on
  // line 3, below the preset's heading).
  WriteText(under.scratch.File("broken.alpha"), "not a record");
  WriteText(recipe, "LoadFlakeImage \"broken\" 0\nSetLayerClip 0 0 0 10 10\nAddFlakeGroup 0 0 10 100\n"
                    "ShowLayers 0 1\nStartSnow\n");
  under.studio->ApplyPresetFile(recipe);
  EXPECT_TRUE(under.studio->StatusIsError());
  EXPECT_THAT(under.studio->Status(), HasSubstr("preset bare: 1 group; broken copied into "));
  EXPECT_THAT(under.studio->Status(), HasSubstr("1 command fails, the first at line 3: LoadFlakeImage returned FILTER_ERROR (65534): "));
}

}  // namespace
}  // namespace preview_test

namespace preview_test {
namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// A save refused because an editor changed the file carries the panel's
// edits onto the new text where their lines did not change, and says
// which could not be; the next save writes the merged text. When none can
// be carried, the refusal stands and the file is left as the editor wrote it.
TEST(StudioSaveConflict, ThePanelsEditsAreCarriedOntoTheFileWhereTheirLinesDidNotChange) {
  const std::string base = ClipScene(200);
  const struct {
    const char* name;
    std::string onDisk;       // what the editor wrote meanwhile
    bool countToo;            // the panel also changed the flake count (line 6)
    std::string savedAtLast;  // the file after a second save
    const char* said;
  } cases[] = {
      {"only a comment changed", Replaced(base, "# the clip to tune", "# tuned by hand"), false,
       Replaced(Replaced(base, "# the clip to tune", "# tuned by hand"), "40 100 200", "40 100 240"),
       "carried 1 of the panel's 1 edit onto"},
      {"a line added at the end", base + "# more\r\n", false, Replaced(base, "40 100 200", "40 100 240") + "# more\r\n",
       "carried 1 of the panel's 1 edit onto"},
      {"the count's line changed too: the clip is carried, the count is not",
       Replaced(base, "0 0 400 256", "0 0 300 256"), true,
       Replaced(Replaced(base, "0 0 400 256", "0 0 300 256"), "40 100 200", "40 100 240"),
       "not carried: line 6 (AddFlakeGroup 0 0 500 256)"},
      {"the same line changed: nothing carried", ClipScene(100), false, ClipScene(100), "has changed on disk"},
  };
  for (const auto& c : cases) {
    StudioUnderTest under(base);
    ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
    preview::Studio& studio = *under.studio;
    studio.Edit({{ValueOf(studio.Tuning(), preview::TunableKind::ClipWidth), 240}}, false);
    if (c.countToo) studio.Edit({{ValueOf(studio.Tuning(), preview::TunableKind::GroupCount), 500}}, false);
    WriteText(under.scene, c.onDisk);
    studio.Save();
    EXPECT_EQ(ReadBytes(under.scene), c.onDisk) << c.name << ": the first save wrote";
    EXPECT_THAT(under.log.str(), HasSubstr(c.said)) << c.name;
    studio.Save();
    EXPECT_EQ(ReadBytes(under.scene), c.savedAtLast) << c.name << "\n" << under.log.str();
  }
}

// The loop plays its frames over and over, at the speed chosen; the
// speeds run from 0.25x to 4x and go no further.
TEST(StudioTimeline, TheLoopRepeatsItsFramesAtTheSpeedChosen) {
  StudioUnderTest under(ClipScene(200), 50);
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  ASSERT_TRUE(studio.Carry(StudioCommand::TogglePause));
  studio.Carry(StudioCommand::LoopIn);
  studio.GoToFrame(55);
  studio.FinishReplay();
  studio.Carry(StudioCommand::LoopOut);
  EXPECT_EQ(studio.Loop().first, 50);
  EXPECT_EQ(studio.Loop().last, 55);
  EXPECT_THAT(studio.TitleText(), HasSubstr("loop 50-55"));
  for (int i = 0; i < 2; ++i) studio.Carry(StudioCommand::Faster);
  EXPECT_EQ(studio.Speed(), 4);
  studio.Carry(StudioCommand::Faster);
  EXPECT_EQ(studio.Speed(), 4) << "faster than 4x";

  // At 4x a frame is due every 10.5 ms of the studio's clock. The clock
  // handed in runs well ahead of the real one, which a replay back to the
  // loop's first frame counts its next frame from: however long that
  // replay takes, the next step finds its frame due.
  ASSERT_TRUE(studio.Carry(StudioCommand::TogglePause));
  auto now = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  studio.StartClock(now);
  std::vector<int64_t> seen;
  for (int step = 0; step < 16; ++step) {
    now += std::chrono::microseconds(10500);
    studio.Advance(now);
    studio.FinishReplay();
    seen.push_back(studio.ShownFrame());
  }
  // From the loop's last frame the next is its first.
  const std::vector<int64_t> expected = {50, 51, 52, 53, 54, 55, 50, 51, 52, 53, 54, 55, 50, 51, 52, 53};
  EXPECT_EQ(seen, expected);

  for (int i = 0; i < 6; ++i) studio.Carry(StudioCommand::Slower);
  EXPECT_EQ(studio.Speed(), 0.25);
  // At 0.25x one frame every 168 ms: 100 ms later none, 170 ms later one.
  now = std::chrono::steady_clock::now();
  studio.StartClock(now);
  const int64_t at = studio.ShownFrame();
  studio.Advance(now + std::chrono::milliseconds(100));
  EXPECT_EQ(studio.ShownFrame(), at);
  studio.Advance(now + std::chrono::milliseconds(170));
  EXPECT_NE(studio.ShownFrame(), at);

  studio.Carry(StudioCommand::LoopClear);
  EXPECT_FALSE(studio.Loop().set);
}

// The loop's export: a GIF named like the screenshots, of the loop's
// frames, written while the studio waits; then the frame on display plays
// again, the same picture as before.
TEST(StudioTimeline, TheLoopIsExportedBesideTheScreenshotsAndPlayingGoesOn) {
  StudioUnderTest under(ClipScene(200), 10);
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  preview::Studio& studio = *under.studio;
  ASSERT_TRUE(studio.Carry(StudioCommand::TogglePause));
  studio.Carry(StudioCommand::LoopIn);
  studio.GoToFrame(29);
  studio.FinishReplay();
  studio.Carry(StudioCommand::LoopOut);
  const vengine::RgbImage before = studio.Shown().picture;
  ASSERT_TRUE(studio.Carry(StudioCommand::ExportGif));
  EXPECT_TRUE(studio.Exporting());
  EXPECT_TRUE(studio.Playing());
  // Meanwhile what needs the filter waits, and says so.
  studio.Carry(StudioCommand::FrameOn);
  EXPECT_THAT(studio.Status(), HasSubstr("an export is under way"));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (studio.Exporting() && std::chrono::steady_clock::now() < until) {
    studio.Advance(std::chrono::steady_clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(studio.Exporting());
  const std::string gif = under.scratch.File("shots") + "/clip-export-0001.gif";
  EXPECT_THAT(under.log.str(), HasSubstr("exporting frames 10 to 29 to " + gif));
  EXPECT_THAT(under.log.str(), HasSubstr("exported 20 frames (640 x 480)"));
  EXPECT_EQ(ReadBytes(gif).substr(0, 6), "GIF89a");
  EXPECT_EQ(studio.ShownFrame(), 29);
  EXPECT_TRUE(studio.Shown().picture.rgb == before.rgb);
  studio.Carry(StudioCommand::FrameOn);
  studio.FinishReplay();
  EXPECT_EQ(studio.ShownFrame(), 30);
}

// The title says "scene done" only when the last wait is over; during it,
// how many frames it has left.
TEST(StudioTimeline, TheSceneIsDoneOnlyWhenItsLastWaitEnds) {
  StudioUnderTest under(ClipScene(200), 1990);
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  EXPECT_THAT(under.studio->TitleText(), HasSubstr("| last wait, 10 frames to go"));
  under.studio->GoToFrame(2000);
  under.studio->FinishReplay();
  EXPECT_THAT(under.studio->TitleText(), HasSubstr("| scene done"));
}

// Every line the studio writes starts with the program's name, a scene
// that cannot be read again included, but for the scene's own diagnostics,
// which start with the scene's file and line as a compiler's do.
TEST(StudioMessages, EveryLineHasTheProgramsName) {
  StudioUnderTest under(ClipScene(200));
  ASSERT_EQ(under.opening, preview::StudioOpening::Playing) << under.log.str();
  std::filesystem::remove(under.scene);
  std::filesystem::create_directory(under.scene);
  under.studio->Reload();
  WriteText(under.scratch.File("broken.scene"), ClipScene(200) + "Snowfall 3\r\n");
  std::filesystem::remove(under.scene);
  WriteText(under.scene, ClipScene(200) + "Snowfall 3\r\n");
  under.studio->Reload();
  std::istringstream lines(under.log.str());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_TRUE(line.rfind("snow-preview: ", 0) == 0 || line.rfind(under.scene + ":", 0) == 0) << line;
  EXPECT_GE(count, 3) << under.log.str();
  EXPECT_THAT(under.log.str(), HasSubstr("snow-preview: cannot read " + under.scene));
}

}  // namespace
}  // namespace preview_test
