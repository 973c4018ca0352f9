// The tuning model: the snow's numbers found in a scene's lines, edits that
// change only their tokens, undo and redo, and saving the edited text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "preview/preview_test_support.h"
#include "tools/preview/tuning/scene_save.h"
#include "tools/preview/tuning/scene_tuning.h"

namespace preview_test {
namespace {

using preview::SceneTuning;
using preview::TunableKind;
using ::testing::HasSubstr;

SceneTuning Model(const std::string& text) {
  preview::SceneError error;
  std::optional<SceneTuning> tuning = SceneTuning::FromText(text, "t.scene", &error);
  EXPECT_TRUE(tuning.has_value()) << preview::FormatSceneError(error);
  return tuning ? std::move(*tuning) : *SceneTuning::FromText("", "t.scene", &error);
}

// The index of the nth value (0-based) of this kind on this line.
size_t ValueOf(const SceneTuning& tuning, TunableKind kind, int line, int nth = 0) {
  for (size_t i = 0; i < tuning.Values().size(); ++i) {
    const preview::TunableValue& value = tuning.Values()[i];
    if (value.kind == kind && value.line == line && nth-- == 0) return i;
  }
  ADD_FAILURE() << "no " << preview::TunableKindName(kind) << " on line " << line;
  return SIZE_MAX;
}

// The line (1-based) on which text first holds needle.
int LineOf(const std::string& text, const std::string& needle) {
  const size_t at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

struct EditCase {
  const char* name;
  std::string before;
  TunableKind kind;
  int line;
  int nth;
  int32_t number;
  std::string after;
};

class TuningEdits : public ::testing::TestWithParam<EditCase> {};

// Each edit goes through the model and is saved: the file then holds the
// expected text, which differs from the old one only in the changed token,
// and the model reads the new value back from it.
TEST_P(TuningEdits, ChangeOnlyTheValuesToken) {
  const EditCase& edit = GetParam();
  ScratchFolder scratch;
  const std::string path = scratch.File("t.scene");
  WriteText(path, edit.before);
  std::string error;
  const auto read = preview::ReadSceneText(path, &error);
  ASSERT_TRUE(read.has_value()) << error;
  SceneTuning tuning = Model(*read);
  const size_t index = ValueOf(tuning, edit.kind, edit.line, edit.nth);
  ASSERT_NE(index, SIZE_MAX);
  std::string why;
  ASSERT_TRUE(tuning.Set(index, edit.number, &why)) << why;
  EXPECT_TRUE(tuning.Modified());
  ASSERT_TRUE(preview::SaveSceneText(path, *read, tuning.Text(), &error)) << error;
  EXPECT_EQ(ReadBytes(path), edit.after);
  EXPECT_EQ(tuning.Values()[index].value, edit.number);
  EXPECT_TRUE(tuning.Values()[index].present);
  // The scene to play has the value too.
  EXPECT_EQ(SceneTuning::FromText(ReadBytes(path), "t.scene", nullptr)->Values()[index].value, edit.number);
}

const char kHead[] = "screen 320 240\nLoadFlakeImage \"flake8\" 0\n";

INSTANTIATE_TEST_SUITE_P(
    SceneFiles, TuningEdits,
    ::testing::Values(
        EditCase{"OddSpacingAndComment", std::string(kHead) + "AddFlakeGroup\t0  0   80 200   # far flakes\n",
                 TunableKind::GroupCount, 3, 0, 1234,
                 std::string(kHead) + "AddFlakeGroup\t0  0   1234 200   # far flakes\n"},
        EditCase{"CrLfLineEnds",
                 "screen 320 240\r\n# comment\r\nLoadFlakeImage \"flake8\" 0\r\nAddFlakeGroup 0 0 80 200\r\n"
                 "SetLayerClip 0 0 0 320 240\r\n",
                 TunableKind::GroupOpacity, 4, 0, 96,
                 "screen 320 240\r\n# comment\r\nLoadFlakeImage \"flake8\" 0\r\nAddFlakeGroup 0 0 80 96\r\n"
                 "SetLayerClip 0 0 0 320 240\r\n"},
        EditCase{"ByteOrderMark", "\xEF\xBB\xBFscreen 320 240\nSetLayerClip 1 10 20 30 40\n", TunableKind::ClipWidth,
                 2, 0, 300, "\xEF\xBB\xBFscreen 320 240\nSetLayerClip 1 10 20 300 40\n"},
        EditCase{"VariableChangesItsSetLine",
                 std::string(kHead) + "set $far = 80   # how many\nAddFlakeGroup 0 0 $far 200\n",
                 TunableKind::GroupCount, 4, 0, 7,
                 std::string(kHead) + "set $far = 7   # how many\nAddFlakeGroup 0 0 $far 200\n"},
        EditCase{"ReferenceChangesItsSetLine", std::string(kHead) + "set &o = 0x10\nAddFlakeGroup 0 0 5 &o\n",
                 TunableKind::GroupOpacity, 4, 0, 255, std::string(kHead) + "set &o = 0xff\nAddFlakeGroup 0 0 5 &o\n"},
        EditCase{"HexStaysHex", std::string(kHead) + "AddFlakeGroup 0 0 0X1F 200\n", TunableKind::GroupCount, 3, 0,
                 255, std::string(kHead) + "AddFlakeGroup 0 0 0XFF 200\n"},
        EditCase{"SecondClipOfALine", "screen 320 240\nSetLayerClip 0 0 0 320 240 1 0 0 100 240 # two\n",
                 TunableKind::ClipHeight, 2, 1, 120,
                 "screen 320 240\nSetLayerClip 0 0 0 320 240 1 0 0 100 120 # two\n"},
        EditCase{"NegativeMaskPosition", "screen 320 240\nSetLayerRegion 3 \"hill\" 0 60 200\n", TunableKind::RegionX,
                 2, 0, -40, "screen 320 240\nSetLayerRegion 3 \"hill\" -40 60 200\n"},
        EditCase{"ShownFlagOfTheSecondPair", "screen 320 240\nShowLayers 0 1 3 1\n", TunableKind::LayerShown, 2, 1, 0,
                 "screen 320 240\nShowLayers 0 1 3 0\n"},
        EditCase{"WindSpread", "screen 320 240\nSetWind 9 4 # gust\n", TunableKind::WindSpread, 2, 0, 12,
                 "screen 320 240\nSetWind 12 4 # gust\n"},
        // Optional arguments that were left out are written in where they go.
        EditCase{"FromTopWrittenIn", std::string(kHead) + "AddFlakeGroup 0 0 80 200 # x\n", TunableKind::GroupFromTop,
                 3, 0, 1, std::string(kHead) + "AddFlakeGroup 0 0 80 200 1 # x\n"},
        EditCase{"WindPairWrittenIn", "screen 320 240\nSetWind\t# default\n", TunableKind::WindFall, 2, 0, 4,
                 "screen 320 240\nSetWind 3 4\t# default\n"},
        EditCase{"MaskPositionWrittenIn", "screen 320 240\nSetLayerRegion 3 \"hill\"\n", TunableKind::RegionY, 2, 0, 60,
                 "screen 320 240\nSetLayerRegion 3 \"hill\" 0 60\n"},
        EditCase{"MaskPositionWrittenInBeforeTheOpacity", "screen 320 240\nSetLayerRegion 3 \"hill\" 128\n",
                 TunableKind::RegionX, 2, 0, 5, "screen 320 240\nSetLayerRegion 3 \"hill\" 5 0 128\n"},
        EditCase{"MaskOpacityWrittenIn", "screen 320 240\nSetLayerRegion 3 \"hill\" 0 60\r\n",
                 TunableKind::RegionOpacity, 2, 0, 100, "screen 320 240\nSetLayerRegion 3 \"hill\" 0 60 100\r\n"},
        // The steps' numbers: a wait's length in the unit written, where a
        // picture is drawn or a rectangle filled, and the mirror's mode.
        EditCase{"WaitInFrames", "screen 320 240\nwait 24 frames # a second\n", TunableKind::WaitLength, 2, 0, 150,
                 "screen 320 240\nwait 150 frames # a second\n"},
        EditCase{"WaitInSecondsStaysSeconds", "screen 320 240\nwait  3 s\n", TunableKind::WaitLength, 2, 0, 5,
                 "screen 320 240\nwait  5 s\n"},
        EditCase{"WaitThroughItsSetLine", "screen 320 240\nset $box = 72\nwait $box ms\n", TunableKind::WaitLength, 3,
                 0, 500, "screen 320 240\nset $box = 500\nwait $box ms\n"},
        EditCase{"DrawY", "screen 320 240\nsurface m 320 240\ndraw \"box.png\" 60 40 into m\n", TunableKind::DrawY,
                 3, 0, -8, "screen 320 240\nsurface m 320 240\ndraw \"box.png\" 60 -8 into m\n"},
        EditCase{"FillX", "screen 320 240\nfill 220 150 200 150 70 50 30\n", TunableKind::FillX, 2, 0, 8,
                 "screen 320 240\nfill 8 150 200 150 70 50 30\n"},
        EditCase{"MirrorMode", "screen 320 240\nsurface m 320 240\nBindMirrorSurface m 0 # copy\n",
                 TunableKind::MirrorMode, 3, 0, 1, "screen 320 240\nsurface m 320 240\nBindMirrorSurface m 1 # copy\n"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(SceneTuning, FindsTheDefaultScenesSettingsByLayer) {
  SceneTuning tuning = Model(ReadBytes(kDefaultScene));
  const std::string& text = tuning.Text();
  // Layer 0: a clip and a group whose count is $farFlakes, written back on
  // its set line.
  const size_t count = ValueOf(tuning, TunableKind::GroupCount, LineOf(text, "AddFlakeGroup 0 0 $farFlakes"));
  ASSERT_NE(count, SIZE_MAX);
  const preview::TunableValue& value = tuning.Values()[count];
  EXPECT_EQ(value.layer, 0);
  EXPECT_EQ(value.value, 160);
  EXPECT_EQ(value.variable, "$farFlakes");
  EXPECT_TRUE(value.writable);
  EXPECT_EQ(text.substr(value.valueSpan.offset, value.valueSpan.length), "160");
  EXPECT_EQ(value.valueSpan.line, LineOf(text, "set $farFlakes"));
  EXPECT_EQ(text.substr(value.span.offset, value.span.length), "$farFlakes");
  std::vector<TunableKind> layer3;
  for (size_t setting : tuning.SettingsOfLayer(3))
    for (size_t v : tuning.Settings()[setting].values) layer3.push_back(tuning.Values()[v].kind);
  EXPECT_THAT(layer3, ::testing::ElementsAre(TunableKind::RegionX, TunableKind::RegionY, TunableKind::RegionOpacity,
                                             TunableKind::GroupImageSlot, TunableKind::GroupCount,
                                             TunableKind::GroupOpacity, TunableKind::GroupFromTop));
  // Two SetWind lines, the second without arguments: the filter's default.
  const size_t calm = ValueOf(tuning, TunableKind::WindSpread, LineOf(text, "SetWind\n"));
  const size_t gust = ValueOf(tuning, TunableKind::WindFall, LineOf(text, "SetWind 9 4"));
  ASSERT_NE(calm, SIZE_MAX);
  ASSERT_NE(gust, SIZE_MAX);
  EXPECT_FALSE(tuning.Values()[calm].present);
  EXPECT_EQ(tuning.Values()[calm].value, 3);
  EXPECT_EQ(tuning.Values()[gust].value, 4);
}

TEST(SceneTuning, RefusesValuesThatCannotBeWrittenBackAndSaysWhy) {
  struct Case {
    std::string text;
    TunableKind kind;
    int line;
    const char* why;
  } cases[] = {
      {"screen 320 240\nset $n = 5\nset $n = 6\nAddFlakeGroup 0 0 $n 200\n", TunableKind::GroupCount, 4,
       "set on lines 2 and 3"},
      {"screen 320 240\nset $n = 5\nAddFlakeGroup 0 0 $n 200\nset $n = 9\n", TunableKind::GroupCount, 3,
       "set on lines 2 and 4"},
      {"screen 320 240\nSetLayerClip 0 0 0 $screenWidth 240\n", TunableKind::ClipWidth, 2,
       "$screenWidth is the screen's size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SceneTuning tuning = Model(c.text);
    const size_t index = ValueOf(tuning, c.kind, c.line);
    ASSERT_NE(index, SIZE_MAX);
    EXPECT_FALSE(tuning.Values()[index].writable);
    EXPECT_THAT(tuning.Values()[index].whyNotWritable, HasSubstr(c.why));
    std::string why;
    EXPECT_FALSE(tuning.Set(index, 8, &why));
    EXPECT_THAT(why, HasSubstr(c.why));
    EXPECT_EQ(tuning.Text(), c.text);
    EXPECT_FALSE(tuning.CanUndo());
  }
}

// A variable used by two arguments is written on its set line, which moves
// both; each use names the others, the steps' uses too.
TEST(SceneTuning, ASharedVariableWritesItsSetLineAndNamesItsOtherUses) {
  const std::string text =
      "screen 640 480\nset $wx = 220\nSetLayerClip 0 $wx 150 200 150\nSetLayerClip 2 $wx 150 200 150\n"
      "fill $wx 150 200 150 70 50 30\n";
  SceneTuning tuning = Model(text);
  const size_t first = ValueOf(tuning, TunableKind::ClipX, 3);
  const size_t second = ValueOf(tuning, TunableKind::ClipX, 4);
  ASSERT_NE(first, SIZE_MAX);
  ASSERT_NE(second, SIZE_MAX);
  EXPECT_TRUE(tuning.Values()[first].writable);
  EXPECT_EQ(tuning.Values()[first].alsoUsedBy,
            "also used by layer 2's clip x, line 4 and fill x, line 5");
  EXPECT_EQ(tuning.Values()[second].alsoUsedBy,
            "also used by layer 0's clip x, line 3 and fill x, line 5");
  std::string why;
  ASSERT_TRUE(tuning.Set(second, 232, &why)) << why;
  EXPECT_EQ(tuning.Text(), "screen 640 480\nset $wx = 232\nSetLayerClip 0 $wx 150 200 150\nSetLayerClip 2 $wx 150 200 150\n"
                           "fill $wx 150 200 150 70 50 30\n");
  // Both clips in one edit (a drag of coinciding outlines) write it once.
  ASSERT_TRUE(tuning.Set({{ValueOf(tuning, TunableKind::ClipX, 3), 300}, {ValueOf(tuning, TunableKind::ClipX, 4), 300}},
                         &why))
      << why;
  EXPECT_THAT(tuning.Text(), HasSubstr("set $wx = 300\n"));
  ASSERT_TRUE(tuning.Undo());
  ASSERT_TRUE(tuning.Undo());
  EXPECT_EQ(tuning.Text(), text);
}

// The values that differ from the saved text are marked, and each is put
// back to its saved number as one edit, the others kept.
TEST(SceneTuning, ChangedValuesAreMarkedAndPutBackOneByOne) {
  const std::string text = "screen 320 240\nAddFlakeGroup 0 0 120 200\nAddFlakeGroup 0 0 120 200\nwait 24 frames\n";
  SceneTuning tuning = Model(text);
  const size_t nudged = ValueOf(tuning, TunableKind::GroupCount, 3);
  const size_t wait = ValueOf(tuning, TunableKind::WaitLength, 4);
  std::string why;
  ASSERT_TRUE(tuning.Set(nudged, 126, &why)) << why;
  ASSERT_TRUE(tuning.Set(wait, 96, &why)) << why;
  std::vector<size_t> changed;
  for (size_t i = 0; i < tuning.Values().size(); ++i)
    if (tuning.ChangedSinceSaved(i)) changed.push_back(i);
  EXPECT_THAT(changed, ::testing::ElementsAre(nudged, wait));
  EXPECT_EQ(tuning.SavedValue(nudged), 120);
  ASSERT_TRUE(tuning.PutBack(nudged, &why)) << why;
  EXPECT_EQ(tuning.Text(), "screen 320 240\nAddFlakeGroup 0 0 120 200\nAddFlakeGroup 0 0 120 200\nwait 96 frames\n");
  EXPECT_FALSE(tuning.ChangedSinceSaved(nudged));
  EXPECT_TRUE(tuning.ChangedSinceSaved(wait));
  // One step: undo brings the nudge back, not the text before it.
  ASSERT_TRUE(tuning.Undo());
  EXPECT_EQ(tuning.Values()[nudged].value, 126);
  // Saved, nothing is marked.
  tuning.MarkSaved();
  for (size_t i = 0; i < tuning.Values().size(); ++i) EXPECT_FALSE(tuning.ChangedSinceSaved(i)) << i;
}

TEST(SceneTuning, ShownFlagsAndWaitsAreLabelledByWhatTheyAreAbout) {
  SceneTuning tuning = Model("screen 320 240\nShowLayers 0 1 3 0\nwait 500 ms\n");
  EXPECT_EQ(preview::ValueLabel(tuning.Values()[ValueOf(tuning, TunableKind::LayerShown, 2, 0)]), "layer 0 shown");
  EXPECT_EQ(preview::ValueLabel(tuning.Values()[ValueOf(tuning, TunableKind::LayerShown, 2, 1)]), "layer 3 shown");
  EXPECT_EQ(preview::ValueLabel(tuning.Values()[ValueOf(tuning, TunableKind::WaitLength, 3)]), "wait (ms)");
}

TEST(SceneTuning, ADraggedClipIsOneEditAndUndoRedoStepThroughTexts) {
  const std::string original = "screen 320 240\nSetLayerClip 2 0 0 320 240 # band\nSetWind 9 4\n";
  SceneTuning tuning = Model(original);
  const size_t x = ValueOf(tuning, TunableKind::ClipX, 2), y = ValueOf(tuning, TunableKind::ClipY, 2);
  const size_t w = ValueOf(tuning, TunableKind::ClipWidth, 2), h = ValueOf(tuning, TunableKind::ClipHeight, 2);
  std::string why;
  ASSERT_TRUE(tuning.Set({{x, 10}, {y, 1000}, {w, 100}, {h, 5}}, &why)) << why;
  const std::string dragged = "screen 320 240\nSetLayerClip 2 10 1000 100 5 # band\nSetWind 9 4\n";
  EXPECT_EQ(tuning.Text(), dragged);
  ASSERT_TRUE(tuning.Set(ValueOf(tuning, TunableKind::WindSpread, 3), 2, &why)) << why;
  const std::string windy = "screen 320 240\nSetLayerClip 2 10 1000 100 5 # band\nSetWind 2 4\n";
  EXPECT_EQ(tuning.Text(), windy);

  ASSERT_TRUE(tuning.Undo());
  EXPECT_EQ(tuning.Text(), dragged);
  ASSERT_TRUE(tuning.Undo());
  EXPECT_EQ(tuning.Text(), original);
  EXPECT_FALSE(tuning.Modified());
  EXPECT_FALSE(tuning.Undo());
  EXPECT_EQ(tuning.CurrentScene().steps.size(), 2u);
  ASSERT_TRUE(tuning.Redo());
  EXPECT_EQ(tuning.Text(), dragged);
  EXPECT_EQ(tuning.Values()[x].value, 10);
  // A new edit after an undo drops what could be redone.
  ASSERT_TRUE(tuning.Set(x, 11, &why)) << why;
  EXPECT_FALSE(tuning.CanRedo());
  // Setting a value to what it is changes nothing, and is no edit.
  const uint64_t revision = tuning.Revision();
  ASSERT_TRUE(tuning.Set(x, 11, &why));
  EXPECT_EQ(tuning.Revision(), revision);
}

TEST(SceneTuning, RefusesUnknownValuesAndWritesAnyThirtyTwoBitNumber) {
  const std::string text = "screen 320 240\nset $w = 100\nSetLayerClip 0 0 0 $w 240\n";
  SceneTuning tuning = Model(text);
  std::string why;
  EXPECT_FALSE(tuning.Set(tuning.Values().size(), 1, &why));
  EXPECT_EQ(tuning.Text(), text);
  ASSERT_TRUE(tuning.Set(ValueOf(tuning, TunableKind::ClipWidth, 3), -2147483647 - 1, &why)) << why;
  EXPECT_EQ(tuning.Text(), "screen 320 240\nset $w = -2147483648\nSetLayerClip 0 0 0 $w 240\n");
}

TEST(SceneSave, RefusesAFileChangedOnDiskAndKeepsPermissionsAndLinks) {
  ScratchFolder scratch;
  const std::string path = scratch.File("t.scene");
  WriteText(path, "screen 320 240\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::string error;
  // Someone else's edit since we read it: refused, and their bytes stay.
  WriteText(path, "screen 320 241\n");
  EXPECT_FALSE(preview::SaveSceneText(path, "screen 320 240\n", "screen 640 480\n", &error));
  EXPECT_THAT(error, HasSubstr("changed on disk since it was read"));
  EXPECT_EQ(ReadBytes(path), "screen 320 241\n");
  // Same size and time but other bytes count as changed too.
  WriteText(path, "screen 320 240\n");
  EXPECT_FALSE(preview::SaveSceneText(path, "screen 320 999\n", "screen 640 480\n", &error));

  ASSERT_TRUE(preview::SaveSceneText(path, "screen 320 240\n", "screen 640 480\n", &error)) << error;
  EXPECT_EQ(ReadBytes(path), "screen 640 480\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);

  // Saving through a link writes its target and keeps the link.
  const std::string link = scratch.File("link.scene");
  std::filesystem::create_symlink(path, link);
  ASSERT_TRUE(preview::SaveSceneText(link, "screen 640 480\n", "screen 1 1\n", &error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(path), "screen 1 1\n");

  EXPECT_FALSE(preview::SaveSceneText(scratch.File("gone.scene"), "", "x", &error));
  EXPECT_THAT(error, HasSubstr("no longer there"));
  EXPECT_FALSE(std::filesystem::exists(scratch.File("gone.scene")));
}

// A file its owner may not write is refused, root or not, until the author
// says to save it anyway; it then keeps its mode.
TEST(SceneSave, RefusesAReadOnlyFileUnlessAskedToSaveAnyway) {
  struct Case {
    mode_t mode;
    bool refused;
  };
  for (const Case c : {Case{0444, true}, Case{0464, true}, Case{0400, true}, Case{0644, false}}) {
    SCOPED_TRACE(c.mode);
    ScratchFolder scratch;
    const std::string path = scratch.File("r.scene");
    WriteText(path, "screen 320 240\n");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    std::string error;
    EXPECT_EQ(preview::SaveSceneText(path, "screen 320 240\n", "screen 640 480\n", &error), !c.refused);
    EXPECT_EQ(ReadBytes(path), c.refused ? "screen 320 240\n" : "screen 640 480\n");
    if (!c.refused) continue;
    EXPECT_THAT(error, HasSubstr("is read-only (mode 0" + std::to_string(c.mode / 64) +
                                 std::to_string(c.mode / 8 % 8) + std::to_string(c.mode % 8) + ")"));
    preview::SaveOptions anyway;
    anyway.evenIfReadOnly = true;
    ASSERT_TRUE(preview::SaveSceneText(path, "screen 320 240\n", "screen 640 480\n", &error, anyway)) << error;
    EXPECT_EQ(ReadBytes(path), "screen 640 480\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
  }
}

// An editor's save that lands while the temporary file is written, by a
// rename over the file or a write in place, is refused at the last look
// before the rename: the editor's bytes stay and no temporary file is left.
TEST(SceneSave, RefusesAnEditThatLandsWhileTheNewTextIsWritten) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> edit;
  };
  const Case cases[] = {
      {"an editor's rename over it",
       [](const std::string& path) {
         WriteText(path + ".new", "screen 1 2\n");
         ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
       }},
      {"a write in place", [](const std::string& path) { WriteText(path, "screen 320 240 \n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    const std::string path = scratch.File("e.scene");
    WriteText(path, "screen 320 240\n");
    preview::SaveOptions hook;
    std::string edited;
    hook.beforeRename = [&] {
      c.edit(path);
      edited = ReadBytes(path);
    };
    std::string error;
    EXPECT_FALSE(preview::SaveSceneText(path, "screen 320 240\n", "screen 640 480\n", &error, hook));
    EXPECT_THAT(error, HasSubstr("changed on disk since it was read"));
    EXPECT_EQ(ReadBytes(path), edited);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
  }
}

// A save killed between writing its temporary file and the rename leaves
// that file; the next save of the same scene removes it and says so, and
// leaves those of other scenes and of live writers alone.
TEST(SceneSave, RemovesTheLeftoversOfKilledSavesOfTheSameScene) {
  ScratchFolder scratch;
  const std::string path = scratch.File("t.scene");
  WriteText(path, "screen 320 240\n");
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);  // its id is free now
  const std::string gone = std::to_string(child);
  const std::string live = std::to_string(getpid());
  for (const std::string& name : {".t.scene.snow-" + gone + "-9.Ab12Cd", ".u.scene.snow-" + gone + "-9.Ab12Cd",
                                  ".t.scene.snow-" + live + "-0.Ab12Cd", std::string(".t.scene.Ab12Cd")})
    WriteText(scratch.File(name), "screen 1");
  std::string error, note;
  ASSERT_TRUE(preview::SaveSceneText(path, "screen 320 240\n", "screen 640 480\n", &error, {}, &note)) << error;
  EXPECT_THAT(note, HasSubstr("removed 1 temporary file left in " + scratch.Path().string() +
                              " by a writer that is gone (.t.scene.snow-" + gone + "-9.Ab12Cd)"));
  EXPECT_FALSE(std::filesystem::exists(scratch.File(".t.scene.snow-" + gone + "-9.Ab12Cd")));
  for (const std::string& kept : {".u.scene.snow-" + gone + "-9.Ab12Cd", ".t.scene.snow-" + live + "-0.Ab12Cd",
                                  std::string(".t.scene.Ab12Cd")})
    EXPECT_TRUE(std::filesystem::exists(scratch.File(kept))) << kept;
  ASSERT_TRUE(preview::SaveSceneText(path, "screen 640 480\n", "screen 1 1\n", &error, {}, &note)) << error;
  EXPECT_EQ(note, "");
}

}  // namespace
}  // namespace preview_test
