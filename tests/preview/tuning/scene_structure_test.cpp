// Groups and layers added and removed as text: the lines written where they
// belong, every other byte kept, and the scene after each one parses and
// plays without a failed command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "preview/preview_test_support.h"
#include "tools/preview/play/scene_player.h"
#include "tools/preview/tuning/scene_structure.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;

// Builds the model under test from scene text, which has to parse: a parse error is logged through
// the EXPECT in its formatted form. The model is moved out of the local optional, as that is about
// to go out of scope.
preview::SceneTuning Model(const std::string& text) {
  preview::SceneError error;
  auto tuning = preview::SceneTuning::FromText(text, "t.scene", &error);
  EXPECT_TRUE(tuning.has_value()) << preview::FormatSceneError(error);
  return std::move(*tuning);
}

// Two layers, CRLF line ends, comments, a variable and a group after
// StartSnow; layers 0 and 1 share one ShowLayers and one SetLayerClip line.
const char kScene[] =
    "archive \"" SNOW_PREVIEW_TEST_IMAGES "\"\r\n"
    "background \"landscape.png\"\r\n"
    "set $n = 40\r\n"
    "LoadFlakeImage \"flake16\" 3   # the small ones\r\n"
    "LoadFlakeImage \"flake8\" 5\r\n"
    "SetLayerClip 0 0 0 320 240 1 320 0 320 240\r\n"
    "AddFlakeGroup 0 3 $n 256\r\n"
    "AddFlakeGroup 1 5 20 200 1   # from the top\r\n"
    "ShowLayers 0 1 1 1\r\n"
    "StartSnow\r\n"
    "wait 5 frames\r\n"
    "AddFlakeGroup 1 3 10 256\r\n"
    "wait 5 frames\r\n";

using Maker = std::function<bool(const preview::SceneTuning&, preview::StructureEdit*, std::string*)>;

// Each case runs one edit on a fresh model of kScene, builds the expected text by swapping one run
// of bytes, and compares the whole result. The edited text is then played to its end, so an edit
// that reads right but makes a command fail is caught too.
TEST(SceneStructure, LinesGoWhereTheyBelongAndTheRestStays) {
  struct Case {
    const char* name;
    // Gets the model as const, so the edit comes back in the StructureEdit and the model's own
    // text stays as it was.
    Maker make;
    std::string before;  // the bytes of kScene that change, and what they become
    std::string after;
    const char* summary;
  };
  const Case cases[] = {
      {"a group after the layer's last one, anywhere, with its slot",
       [](auto& t, auto* e, auto* w) { return preview::AddGroupText(t, 1, e, w); },
       "AddFlakeGroup 1 3 10 256\r\n", "AddFlakeGroup 1 3 10 256\r\nAddFlakeGroup 1 3 100 256\r\n",
       "added a group to layer 1, line 13"},
      {"a group on a layer with none: before StartSnow, the first slot loaded, shown",
       [](auto& t, auto* e, auto* w) { return preview::AddGroupText(t, 7, e, w); },
       "ShowLayers 0 1 1 1\r\nStartSnow\r\n", "ShowLayers 0 1 1 1 7 1\r\nAddFlakeGroup 7 3 100 256\r\nStartSnow\r\n",
       "added a group to layer 7, line 10"},
      {"a group's line alone goes; its layer keeps its clip",
       [](auto& t, auto* e, auto* w) { return preview::RemoveGroupText(t, 7, e, w); },
       "AddFlakeGroup 0 3 $n 256\r\n", "", "removed the group on line 7"},
      {"the lowest free layer: clip of the screen, a group, its flag",
       [](auto& t, auto* e, auto* w) { return preview::AddLayerText(t, e, w); },
       "ShowLayers 0 1 1 1\r\n",
       "SetLayerClip 2 0 0 $screenWidth $screenHeight\r\nAddFlakeGroup 2 3 100 256\r\nShowLayers 0 1 1 1 2 1\r\n",
       "added layer 2 (lines 9 and 10)"},
      {"a layer's lines go, its pairs taken out of shared lines",
       [](auto& t, auto* e, auto* w) { return preview::RemoveLayerText(t, 1, e, w); },
       "SetLayerClip 0 0 0 320 240 1 320 0 320 240\r\nAddFlakeGroup 0 3 $n 256\r\n"
       "AddFlakeGroup 1 5 20 200 1   # from the top\r\nShowLayers 0 1 1 1\r\nStartSnow\r\nwait 5 frames\r\n"
       "AddFlakeGroup 1 3 10 256\r\n",
       "SetLayerClip 0 0 0 320 240\r\nAddFlakeGroup 0 3 $n 256\r\nShowLayers 0 1\r\nStartSnow\r\nwait 5 frames\r\n",
       "removed layer 1 from 4 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const preview::SceneTuning tuning = Model(kScene);
    preview::StructureEdit edit;
    std::string why;
    ASSERT_TRUE(c.make(tuning, &edit, &why)) << why;
    std::string expected = kScene;
    const size_t at = expected.find(c.before);
    // Stops on a before text that kScene does not hold, since replace would throw on npos.
    ASSERT_NE(at, std::string::npos);
    // The first of its bytes in the scene, or for the group after StartSnow
    // the last.
    const size_t where = c.before == "AddFlakeGroup 1 3 10 256\r\n" ? expected.rfind(c.before) : at;
    expected.replace(where, c.before.size(), c.after);
    // Comparing every byte also catches a line written with a bare \n in this CRLF scene.
    EXPECT_EQ(edit.text, expected);
    EXPECT_EQ(edit.summary, c.summary);
    // It plays with no command failing.
    auto played = StartPlayer(edit.text);
    // The loop below dereferences the player, so a scene that would not start has to end the test
    // here.
    ASSERT_NE(played, nullptr);
    while (!played->player->Finished()) played->player->RunToNextWait();
    // Read only once the player has finished, so that commands after StartSnow and its waits are
    // counted too.
    EXPECT_EQ(played->player->CommandErrors(), 0) << played->report.str();
  }
}

// Each scene lacks just what its edit needs: a StartSnow, a loaded image, a group on the given
// line, or a line naming the layer.
TEST(SceneStructure, RefusalsSayWhy) {
  struct Case {
    const char* text;
    Maker make;
    // Only a part of the message, matched with HasSubstr, so the wording around it may change.
    const char* why;
  };
  const Case cases[] = {
      {"LoadFlakeImage \"flake8\" 0\nwait 1 frames\n",
       [](auto& t, auto* e, auto* w) { return preview::AddGroupText(t, 0, e, w); }, "no StartSnow"},
      {"StartSnow\n", [](auto& t, auto* e, auto* w) { return preview::AddLayerText(t, e, w); },
       "no image is loaded before StartSnow (line 1)"},
      {"LoadFlakeImage \"flake8\" 0\nStartSnow\n",
       [](auto& t, auto* e, auto* w) { return preview::RemoveGroupText(t, 1, e, w); }, "line 1 is no AddFlakeGroup"},
      {"LoadFlakeImage \"flake8\" 0\nStartSnow\n",
       [](auto& t, auto* e, auto* w) { return preview::RemoveLayerText(t, 3, e, w); }, "no line names layer 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const preview::SceneTuning tuning = Model(c.text);
    preview::StructureEdit edit;
    std::string why;
    EXPECT_FALSE(c.make(tuning, &edit, &why));
    EXPECT_THAT(why, HasSubstr(c.why));
    // A refused edit leaves no partial text behind that a caller could take for a result.
    EXPECT_TRUE(edit.text.empty());
  }
}

}  // namespace
}  // namespace preview_test
