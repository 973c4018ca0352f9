// The scene parser: every step kind and argument form, and the exact place
// and wording of its faults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "preview/preview_test_support.h"
#include "tools/preview/scene/scene_parser.h"

namespace preview {
namespace {

using ::testing::HasSubstr;

// Feeds scene texts to ParseScene and checks both outcomes. Valid texts mostly go through ParseOk
// to a Scene whose steps StepAs reads by index and type; broken ones call ParseScene directly, so
// that the fault's line, column and message can be examined, most of them from a table that makes
// one named test of each row. Other tests cover scene length, image lists, error formatting, size
// limits, mutated scenes and the examples in the format document. ParseOk records a failure
// without stopping the test and then returns an empty Scene, so later checks still run.
Scene ParseOk(const std::string& text) {
  ParseOutcome outcome = ParseScene(text, "t.scene");
  EXPECT_FALSE(outcome.error.has_value()) << (outcome.error ? FormatSceneError(*outcome.error) : "");
  EXPECT_TRUE(outcome.scene.has_value());
  return outcome.scene ? *outcome.scene : Scene{};
}

// Reads step index as a T. A missing step or one of another kind records a failure and yields an
// empty T, so the caller's comparisons go on without a bad access. The reference points into the
// scene, which must outlive it.
template <typename T>
const T& StepAs(const Scene& scene, size_t index) {
  // Static because a reference to it is returned; a local would be gone by the time the caller
  // reads it.
  static const T kEmpty{};
  if (index >= scene.steps.size()) {
    ADD_FAILURE() << "no step " << index;
    return kEmpty;
  }
  const T* body = std::get_if<T>(&scene.steps[index].body);
  if (body == nullptr) {
    ADD_FAILURE() << "step " << index << " has another kind";
    return kEmpty;
  }
  return *body;
}

// Comments, empty lines and lines of blanks make no steps, so this text leaves the defaults
// untouched.
TEST(SceneSettings, DefaultsWhenTheSceneSetsNothing) {
  const Scene scene = ParseOk("# only a comment\n\n   \n");
  EXPECT_EQ(scene.screenWidth, 640);
  EXPECT_EQ(scene.screenHeight, 480);
  EXPECT_FALSE(scene.seed.has_value());
  EXPECT_TRUE(scene.archiveFolder.empty());
  EXPECT_TRUE(scene.steps.empty());
}

TEST(SceneSettings, ScreenArchiveAndSeedAreRead) {
  const Scene scene = ParseOk("screen 320 200\narchive \"art/pics\"\nseed 4294967295\nwait 1 frames\n");
  EXPECT_EQ(scene.screenWidth, 320);
  EXPECT_EQ(scene.screenHeight, 200);
  EXPECT_EQ(scene.archiveFolder, "art/pics");
  EXPECT_EQ(scene.archiveLine, 2);
  ASSERT_TRUE(scene.seed.has_value());
  // The largest seed, which does not fit a signed 32-bit number.
  EXPECT_EQ(*scene.seed, 4294967295u);
  ASSERT_EQ(scene.steps.size(), 1u);
  EXPECT_EQ(scene.steps[0].line, 4);
}

// The ten names are written in the order of their numbers, 0 to 9, so a step's index doubles as
// the number its name must give. The last three lines give the number directly.
TEST(SceneCommands, NamesAndNumbersGiveTheCommandNumber) {
  const Scene scene = ParseOk(
      "LoadFlakeImage \"a\" 0\nSetLayerRegion 1\nAddFlakeGroup 0 0 1 1\nShowLayers 0 1\n"
      "SetLayerClip 0 0 0 1 1\nBindMirrorSurface\nStartSnow\nTogglePause\nStopSnow\nSetWind\n"
      "7 1\n12\n-1\n");
  ASSERT_EQ(scene.steps.size(), 13u);
  const std::vector<std::string> names = {"LoadFlakeImage", "SetLayerRegion", "AddFlakeGroup", "ShowLayers",
                                          "SetLayerClip",   "BindMirrorSurface", "StartSnow", "TogglePause",
                                          "StopSnow",       "SetWind"};
  for (size_t i = 0; i < names.size(); ++i) {
    const auto& command = StepAs<CommandStep>(scene, i);
    EXPECT_EQ(command.name, names[i]);
    EXPECT_EQ(command.command.kind, SceneArgKind::Number);
    EXPECT_EQ(command.command.number, static_cast<int32_t>(i));
  }
  // A number with a known name gets that name, so '7 1' reads as TogglePause with one argument;
  // the leading 7 is the command and is not counted among the arguments. A number outside the
  // names becomes 'command 12', and a negative one is accepted too.
  EXPECT_EQ(StepAs<CommandStep>(scene, 10).name, "TogglePause");
  ASSERT_EQ(StepAs<CommandStep>(scene, 10).args.size(), 1u);
  EXPECT_EQ(StepAs<CommandStep>(scene, 11).name, "command 12");
  EXPECT_EQ(StepAs<CommandStep>(scene, 12).command.number, -1);
}

// Columns count from 1 and point at the token's first byte, including the quote or the variable's
// sign. The quoted text takes eight bytes of the scene, columns 20 to 27 with its quotes and
// backslashes, though only four characters remain after unescaping, so $n stands at 29.
TEST(SceneCommands, EveryArgumentKindKeepsItsKindValueAndColumn) {
  const Scene scene = ParseOk(
      "set $n = 5\nset &r = -3\nset @s = \"flake\"\nsurface m 640 480\n"
      "AddFlakeGroup 0x1F \"t\\\"x\\\\\" $n &r @s m screen 4294967295 -2147483648\n");
  const auto& command = StepAs<CommandStep>(scene, 4);
  ASSERT_EQ(command.args.size(), 9u);
  struct Expected {
    SceneArgKind kind;
    int32_t number;
    std::string text;
    int column;
  };
  // Variables keep their name without the sign, and their number stays 0: the parser does not put
  // the value in. Numbers run from -2147483648 to 4294967295, and the upper half wraps to the same
  // 32 bits, so 4294967295 is stored as -1.
  const std::vector<Expected> expected = {
      {SceneArgKind::Number, 31, "", 15},         {SceneArgKind::Text, 0, "t\"x\\", 20},
      {SceneArgKind::NumberVar, 0, "n", 29},      {SceneArgKind::NumberRef, 0, "r", 32},
      {SceneArgKind::StringVar, 0, "s", 35},      {SceneArgKind::SurfaceId, 0, "m", 38},
      {SceneArgKind::SurfaceId, 0, "screen", 40}, {SceneArgKind::Number, -1, "", 47},
      {SceneArgKind::Number, INT32_MIN, "", 58},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(command.args[i].kind, expected[i].kind);
    EXPECT_EQ(command.args[i].number, expected[i].number);
    EXPECT_EQ(command.args[i].text, expected[i].text);
    EXPECT_EQ(command.args[i].pos.line, 5);
    EXPECT_EQ(command.args[i].pos.column, expected[i].column);
  }
}

TEST(SceneCommands, CommandNumberMayComeFromAVariableOrAReference) {
  const Scene scene = ParseOk("set $c = 6\nset &d = 8\n$c\n&d 1\n");
  EXPECT_EQ(StepAs<CommandStep>(scene, 2).command.kind, SceneArgKind::NumberVar);
  // The command's name shows the variable as written, since the parser leaves its value of 6
  // unresolved here.
  EXPECT_EQ(StepAs<CommandStep>(scene, 2).name, "command $c");
  EXPECT_EQ(StepAs<CommandStep>(scene, 3).command.kind, SceneArgKind::NumberRef);
  EXPECT_EQ(StepAs<CommandStep>(scene, 3).args.size(), 1u);
}

TEST(SceneSteps, EveryEngineStepIsRead) {
  const Scene scene = ParseOk(
      "screen 100 80\n"
      "set $a = 7\n"
      "set &b = 0xFFFFFFFF\n"
      "set @c = \"x y\"\n"
      "background \"sky.png\"\n"
      "wait 12 frames\n"
      "wait 1 frame\n"
      "wait 250 ms\n"
      "draw \"box.png\" -5 6\n"
      "surface big 300 200 20 30\n"
      "draw \"box.png\" 1 2 into big\n"
      "fill 1 2 3 4 255 128 0\n"
      "fill -1 -2 0 0 0 0 0 into screen\n"
      "switch big 200 120\n"
      "switch screen\n");
  // Fifteen lines give fourteen steps because the screen line is a setting. Step i therefore comes
  // from line i + 2, which helps when matching the indexes below to the text.
  ASSERT_EQ(scene.steps.size(), 14u);
  const auto& a = StepAs<SetVariableStep>(scene, 0);
  EXPECT_EQ(a.kind, SceneArgKind::NumberVar);
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(a.number, 7);
  EXPECT_EQ(StepAs<SetVariableStep>(scene, 1).kind, SceneArgKind::NumberRef);
  // 0xFFFFFFFF is kept as its 32 bits, which read as -1 in a signed number.
  EXPECT_EQ(StepAs<SetVariableStep>(scene, 1).number, -1);
  EXPECT_EQ(StepAs<SetVariableStep>(scene, 2).kind, SceneArgKind::StringVar);
  EXPECT_EQ(StepAs<SetVariableStep>(scene, 2).text, "x y");
  EXPECT_EQ(StepAs<BackgroundStep>(scene, 3).file, "sky.png");
  EXPECT_EQ(StepAs<WaitStep>(scene, 4).amount, 12);
  EXPECT_EQ(StepAs<WaitStep>(scene, 4).unit, WaitUnit::Frames);
  // The singular 'frame' means the same unit as 'frames'.
  EXPECT_EQ(StepAs<WaitStep>(scene, 5).unit, WaitUnit::Frames);
  EXPECT_EQ(StepAs<WaitStep>(scene, 6).amount, 250);
  EXPECT_EQ(StepAs<WaitStep>(scene, 6).unit, WaitUnit::Milliseconds);
  const auto& draw = StepAs<DrawImageStep>(scene, 7);
  EXPECT_EQ(draw.file, "box.png");
  EXPECT_EQ(draw.x, -5);
  EXPECT_EQ(draw.y, 6);
  // Without 'into' the surface name stays empty, while 'into screen' stores the word 'screen', as
  // step 11 shows. Code that reads these steps has to handle both spellings.
  EXPECT_EQ(draw.surface, "");
  const auto& big = StepAs<CreateSurfaceStep>(scene, 8);
  EXPECT_EQ(big.name, "big");
  EXPECT_EQ(big.width, 300);
  EXPECT_EQ(big.height, 200);
  EXPECT_EQ(big.originX, 20);
  EXPECT_EQ(big.originY, 30);
  EXPECT_EQ(StepAs<DrawImageStep>(scene, 9).surface, "big");
  const auto& fill = StepAs<FillRectStep>(scene, 10);
  EXPECT_EQ(fill.x, 1);
  EXPECT_EQ(fill.y, 2);
  EXPECT_EQ(fill.width, 3);
  EXPECT_EQ(fill.height, 4);
  EXPECT_EQ(fill.red, 255);
  EXPECT_EQ(fill.green, 128);
  EXPECT_EQ(fill.blue, 0);
  EXPECT_EQ(fill.surface, "");
  EXPECT_EQ(StepAs<FillRectStep>(scene, 11).surface, "screen");
  EXPECT_EQ(StepAs<SwitchScreenStep>(scene, 12).surface, "big");
  EXPECT_EQ(StepAs<SwitchScreenStep>(scene, 12).x, 200);
  EXPECT_EQ(StepAs<SwitchScreenStep>(scene, 12).y, 120);
  EXPECT_EQ(StepAs<SwitchScreenStep>(scene, 13).surface, "screen");
  // A switch without a position shows the surface from 0.
  EXPECT_EQ(StepAs<SwitchScreenStep>(scene, 13).x, 0);
}

TEST(SceneSteps, LineEndingsCommentsAndByteOrderMark) {
  // The mark adds neither a line nor a column, the line holding only '#' still counts, and the
  // last step needs no line end. The mark's escape can run straight into 'wait' only because w is
  // no hex digit; a following a to f would be taken into the escape.
  const Scene scene = ParseOk("\xEF\xBB\xBFwait 1 frames # one frame\r\n#\r\n  wait 2 ms\t# tab\nStartSnow");
  ASSERT_EQ(scene.steps.size(), 3u);
  EXPECT_EQ(scene.steps[0].line, 1);
  EXPECT_EQ(scene.steps[1].line, 3);
  EXPECT_EQ(scene.steps[2].line, 4);
  const Scene hashInText = ParseOk("LoadFlakeImage \"a#b\" 0 # the # in the text stays\n");
  EXPECT_EQ(StepAs<CommandStep>(hashInText, 0).args[0].text, "a#b");
}

TEST(SceneLength, WaitsAddUpInFramesWithMillisecondsRoundedUp) {
  const Scene scene = ParseOk("wait 10 frames\nwait 42 ms\nwait 43 ms\nwait 0 ms\nStartSnow\n");
  // At 42 ms a frame, 42 ms fills one frame, 43 ms reaches into a second and 0 ms takes none. With
  // the 10 frames that makes 13, and StartSnow adds nothing.
  EXPECT_EQ(SceneLengthInFrames(scene, 42), 10 + 1 + 2 + 0);
}

TEST(SceneWaits, SecondsAndMinutesAreWaitsInMilliseconds) {
  struct Case {
    const char* line;
    WaitUnit unit;
    int32_t amount;
  };
  // Seconds and minutes are converted while parsing, so steps hold only frames or milliseconds.
  // The last case is the longest wait in frames: 238095 x 42 is 9999990 ms, within the limit of
  // 10000000, while one more frame would pass it.
  const Case cases[] = {{"wait 10 s", WaitUnit::Milliseconds, 10'000},
                        {"wait 10 seconds", WaitUnit::Milliseconds, 10'000},
                        {"wait 1 second", WaitUnit::Milliseconds, 1'000},
                        {"wait 3 sec", WaitUnit::Milliseconds, 3'000},
                        {"wait 2 min", WaitUnit::Milliseconds, 120'000},
                        {"wait 7 milliseconds", WaitUnit::Milliseconds, 7},
                        {"wait 5 frame", WaitUnit::Frames, 5},
                        {"wait 238095 frames", WaitUnit::Frames, 238'095}};
  for (const Case& c : cases) {
    const Scene scene = ParseOk(std::string(c.line) + "\n");
    EXPECT_EQ(StepAs<WaitStep>(scene, 0).unit, c.unit) << c.line;
    EXPECT_EQ(StepAs<WaitStep>(scene, 0).amount, c.amount) << c.line;
  }
  EXPECT_EQ(SceneLengthInFrames(ParseOk("wait 1 s\n"), 42), 24);  // 1000 / 42 rounded up
}

TEST(SceneScreenSize, VariablesFollowTheScreenSettingIntoStepsAndCommands) {
  const Scene scene = ParseOk(
      "screen 1280 720\n"
      "surface mirror $screenWidth $screenHeight\n"
      "fill 0 0 $screenWidth $screenHeight 1 2 3 into mirror\n"
      "SetLayerClip 0 0 0 $screenWidth $screenHeight\n");
  // Steps of the engine hold plain numbers, so the variables are resolved while parsing. Command
  // arguments differ: they keep the variable's name, to be looked up when the commands are walked.
  EXPECT_EQ(StepAs<CreateSurfaceStep>(scene, 0).width, 1280);
  EXPECT_EQ(StepAs<CreateSurfaceStep>(scene, 0).height, 720);
  EXPECT_EQ(StepAs<FillRectStep>(scene, 1).width, 1280);
  const auto& clip = StepAs<CommandStep>(scene, 2);
  EXPECT_EQ(clip.args[3].kind, SceneArgKind::NumberVar);
  EXPECT_EQ(clip.args[3].text, "screenWidth");
  // Without a screen setting they hold the default screen.
  EXPECT_EQ(StepAs<CreateSurfaceStep>(ParseOk("surface m $screenWidth $screenHeight\n"), 0).width, 640);
}

TEST(SceneImages, BackgroundAndDrawStepsNameTheirFilesWithLines) {
  // The StartSnow between the two images draws no file and must be passed over, while the lines
  // reported remain those of the scene text, 1 and 3.
  const Scene scene = ParseOk("background \"a.png\"\nStartSnow\ndraw \"b.png\" 0 0\n");
  const auto uses = ImagesDrawnBy(scene);
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0].file, "a.png");
  EXPECT_EQ(uses[0].line, 1);
  EXPECT_EQ(uses[1].file, "b.png");
  EXPECT_EQ(uses[1].line, 3);
}

// ----- faults: exact line, column and what was expected -----

struct FaultCase {
  // Becomes the test's name, so two labels must differ in more than blanks and punctuation, which
  // all turn into '_'.
  const char* label;
  // A std::string rather than a C string, so that a text can hold a nul byte.
  std::string text;
  int line;
  int column;
  const char* message;  // a part of the message
};

// The tests need no shared setup; the fixture only ties the table's rows to TEST_P.
class SceneFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SceneFaults, StopWithLineColumnAndExpectation) {
  const FaultCase& c = GetParam();
  const ParseOutcome outcome = ParseScene(c.text, "f.scene");
  // Stops here if the text parsed, because the lines below read the error.
  ASSERT_TRUE(outcome.error.has_value()) << c.label;
  EXPECT_FALSE(outcome.scene.has_value());
  EXPECT_EQ(outcome.error->file, "f.scene");
  EXPECT_EQ(outcome.error->line, c.line) << outcome.error->message;
  EXPECT_EQ(outcome.error->column, c.column) << outcome.error->message;
  EXPECT_THAT(outcome.error->message, HasSubstr(c.message));
  // Each row's message must also contain this word, so a new fault tested through the table has to
  // say what was expected.
  EXPECT_THAT(outcome.error->message, HasSubstr("expected"));
}

// The column marks the offending token, or the byte just past the line when something is missing:
// 'screen 640' is ten bytes long, so its fault is at 11. Faults of a whole step, such as a surface
// too small, point at the step's first word. The limits are tried just outside: on a 700 x 500
// surface the 640-wide screen leaves x from 0 to 60, so 61 fails. The nul byte row gives its
// length, 11, because a plain literal would end at the nul.
const FaultCase kFaults[] = {
    {"unknown step", "wait 1 frames\n  snowfall 3\n", 2, 3, "found the word 'snowfall'"},
    {"command in the wrong case", "loadflakeimage \"a\" 0\n", 1, 1, "did you mean 'LoadFlakeImage'?"},
    {"step word in the wrong case", "Wait 3 frames\n", 1, 1, "did you mean 'wait'?"},
    {"letters swapped in a step word", "wiat 3 frames\n", 1, 1, "found the word 'wiat' (did you mean 'wait'?)"},
    {"letters swapped in a command", "StartSnwo\n", 1, 1, "(did you mean 'StartSnow'?)"},
    {"a letter missing from a command", "AddFlakeGrup 0 0 1 1\n", 1, 1, "(did you mean 'AddFlakeGroup'?)"},
    {"a letter missing from a short command", "SetWnd 3 1\n", 1, 1, "(did you mean 'SetWind'?)"},
    {"every command is listed", "Snow\n", 1, 1,
     "a command name or a command number, found the word 'Snow'; the steps are screen, archive, seed, set, "
     "background, wait, draw, fill, surface, switch and the commands LoadFlakeImage, SetLayerRegion, AddFlakeGroup, "
     "ShowLayers, SetLayerClip, BindMirrorSurface, StartSnow, TogglePause, StopSnow, SetWind"},
    {"text where a step goes", "\"StartSnow\"\n", 1, 1, "found the text \"StartSnow\""},
    {"string variable as command number", "set @s = \"x\"\n@s 1\n", 2, 1, "found the variable @s"},
    {"unterminated text", "LoadFlakeImage \"flake 0\n", 1, 16, "closing '\"'"},
    {"bad escape", "LoadFlakeImage \"a\\qb\" 0\n", 1, 18, "escape"},
    {"control byte in text", "LoadFlakeImage \"a\x01\" 0\n", 1, 18, "0x01"},
    {"stray byte", "StartSnow ;\n", 1, 11, "found ';'"},
    {"nul byte", std::string("StartSnow \0", 11), 1, 11, "0x00"},
    {"number glued to a word", "AddFlakeGroup 0 0 12x 256\n", 1, 19, "'12x'"},
    {"sign without digits", "SetWind - 3\n", 1, 9, "digit after '-'"},
    {"hex without digits", "SetWind 0x 3\n", 1, 9, "hex digit"},
    {"number too large for 32 bits", "SetWind 4294967296 1\n", 1, 9, "32-bit number"},
    {"huge number", "SetWind 99999999999999999999999999 1\n", 1, 9, "32-bit number"},
    {"unquoted text argument", "LoadFlakeImage flake8 0\n", 1, 16, "names no surface (texts go in double quotes)"},
    {"equals as argument", "SetWind = 3\n", 1, 9, "found '='"},
    {"variable without name", "SetWind $ 3\n", 1, 9, "variable name"},
    {"variable name with a dash", "set $a-b = 3\n", 1, 7, "only letters, digits and _, found '-'"},
    {"number variable used before set", "AddFlakeGroup 0 0 $count 256\n", 1, 19,
     "$count is not set (add 'set $count = 5'"},
    {"reference used before set", "set $r = 1\nSetWind &r 1\n", 2, 9, "&r is not set"},
    {"string variable used before set", "LoadFlakeImage @name 0\n", 1, 16, "@name is not set"},
    {"set without variable", "set count = 3\n", 1, 5, "a variable to set"},
    {"set without equals", "set $count 3\n", 1, 12, "'=' after $count"},
    {"set number to text", "set $count = \"3\"\n", 1, 14, "a number for the number variable $count"},
    {"set text to number", "set @name = 3\n", 1, 13, "a quoted text for the string variable @name"},
    {"set without value", "set &r =\n", 1, 9, "found the end of the line"},
    {"screen too wide", "screen 5000 480\n", 1, 8, "a screen width from 1 to 4096"},
    {"screen without height", "screen 640\n", 1, 11, "a screen height"},
    {"screen twice", "screen 640 480\nscreen 320 200\n", 2, 1, "already given on line 1"},
    {"screen after a step", "StartSnow\nscreen 320 200\n", 2, 1, "before the first step (line 1)"},
    {"seed after a step", "# c\nwait 1 ms\nseed 3\n", 3, 1, "before the first step (line 2)"},
    {"seed negative", "seed -1\n", 1, 6, "a random seed from 0 to 4294967295"},
    {"archive twice", "archive \"a\"\narchive \"b\"\n", 2, 1, "already given on line 1"},
    {"archive not a text", "archive images\n", 1, 9, "the archive folder as a quoted text"},
    {"archive empty", "archive \"\"\n", 1, 9, "an empty text"},
    {"wait without unit", "wait 12\n", 1, 8, "a unit after the amount ('frames', 'ms', 's', 'seconds' or 'minutes')"},
    {"wait with wrong unit", "wait 12 hours\n", 1, 9, "a unit after the amount ('frames', 'ms'"},
    {"wait in seconds past the longest wait", "wait 10001 s\n", 1, 6, "a wait of at most 10000000 ms, found 10001000 ms"},
    {"wait in frames past the longest wait", "wait 238096 frames\n", 1, 6,
     "a wait of at most 238095 frames (10000000 ms), found 238096 frames"},
    {"wait with an unset variable", "wait $n frames\n", 1, 6, "$n is not set"},
    {"screen size set by hand", "set $screenWidth = 10\n", 1, 5, "$screenWidth holds the screen's size, which 'screen' sets"},
    {"surface smaller than the screen through a variable", "set $w = 10\nsurface m $w 480\n", 2, 1, "10 x 480 does not"},
    {"wait negative", "wait -1 frames\n", 1, 6, "how long to wait from 0 to 10000000"},
    {"wait with trailing word", "wait 1 frames now\n", 1, 15, "end of the line after the unit"},
    {"background without file", "background\n", 1, 11, "the background's PNG file"},
    {"draw without y", "draw \"a.png\" 3\n", 1, 15, "the y position"},
    {"draw into an unknown surface", "draw \"a.png\" 3 4 into nowhere\n", 1, 23, "names no surface"},
    {"draw with a stray word", "draw \"a.png\" 3 4 onto screen\n", 1, 18, "'into SURFACE'"},
    {"fill colour above 255", "fill 0 0 10 10 256 0 0\n", 1, 16, "the red value from 0 to 255"},
    {"fill negative width", "fill 0 0 -1 10 0 0 0\n", 1, 10, "the rectangle's width"},
    {"surface without size", "surface m\n", 1, 10, "the surface's width"},
    {"surface named screen", "surface screen 640 480\n", 1, 9, "the engine's own screen surface"},
    {"surface twice", "surface m 640 480\nsurface m 640 480\n", 2, 9, "was made on line 1"},
    {"surface smaller than the screen", "surface m 320 480\n", 1, 1, "holds the 640 x 480 screen"},
    {"surface origin pushes the screen out", "surface m 700 480 61 0\n", 1, 1, "from its origin 61, 0"},
    {"too many pixels", "surface a 4096 4096\nsurface b 4096 4096\nsurface c 4096 4096\nsurface d 4096 4096\n",
     4, 1, "at most 67108864 pixels"},
    {"switch to an unknown surface", "switch other\n", 1, 8, "names no surface"},
    {"switch origin out of the surface", "surface m 700 500\nswitch m 61 0\n", 2, 10,
     "the x from which the surface is shown from 0 to 60"},
    {"argument word that is a step word", "ShowLayers wait 1\n", 1, 12, "found the word 'wait'"},
};

// Turns each row into a test of its own, so a failure names the row and one row can be run alone.
INSTANTIATE_TEST_SUITE_P(Table, SceneFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           // GoogleTest accepts only letters, digits and '_' in these names and
                           // refuses duplicates; 'nul byte' becomes nul_byte.
                           std::string name;
                           // The cast matters because std::isalnum is undefined for negative
                           // values, which a plain char can hold.
                           for (const char* p = info.param.label; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Zero stands for 'no position': a column of 0 leaves out the column, and a line of 0 leaves out
// both, as for a file that could not be opened.
TEST(SceneFaultText, FormatNamesFileLineAndColumn) {
  EXPECT_EQ(FormatSceneError(SceneError{"a.scene", 3, 7, "expected x"}), "a.scene:3:7: error: expected x");
  EXPECT_EQ(FormatSceneError(SceneError{"a.scene", 3, 0, "no image"}), "a.scene:3: error: no image");
  EXPECT_EQ(FormatSceneError(SceneError{"a.scene", 0, 0, "no such scene file"}),
            "a.scene: error: no such scene file");
}

TEST(SceneFiles, MissingFolderAndOversizedFilesAreRefused) {
  EXPECT_THAT(LoadSceneFile("/nonexistent/x.scene").error->message, HasSubstr("no such scene file"));
  EXPECT_THAT(LoadSceneFile("/").error->message, HasSubstr("is a folder"));
  // One byte past the cap, and all '#' so that the text is a single comment: nothing but its size
  // can be the reason for refusal. ParseScene is called directly, which shows that the limit holds
  // for texts that come from no file.
  const std::string big(kMaxSceneFileSize + 1, '#');
  EXPECT_THAT(ParseScene(big, "big").error->message, HasSubstr("larger than 4 MiB"));
}

// The fault points at the opening quote in column 16, not at the byte where the text passes 1024.
TEST(SceneFaults, ALongTextIsRefusedAtItsStart) {
  const std::string text = "LoadFlakeImage \"" + std::string(2000, 'a') + "\" 0\n";
  const ParseOutcome outcome = ParseScene(text, "f");
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->column, 16);
  EXPECT_THAT(outcome.error->message, HasSubstr("at most 1024 bytes"));
}

// Broken scenes of every shape: the parser answers each with a scene or a
// fault on a line of the text, and never reads or writes out of bounds
// (which the sanitizer build checks).
TEST(SceneFaults, MutatedScenesNeverBreakTheParser) {
  // The fixed seed gives the generator the same sequence in each run, so a failing round can be
  // reproduced.
  std::mt19937 random(1234);
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = preview_test::MutateScene(preview_test::kMutationSeedScene, random);
    const ParseOutcome outcome = ParseScene(text, "m");
    // Unequal means exactly one of the two is set; both or neither is a failure.
    ASSERT_NE(outcome.scene.has_value(), outcome.error.has_value());
    if (outcome.error) {
      // One more than the line ends, because what follows the last one counts as a line even when
      // empty. A fault at the very end of a text may lie there.
      const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
      EXPECT_GE(outcome.error->line, 1);
      EXPECT_LE(outcome.error->line, lines);
      EXPECT_GE(outcome.error->column, 1);
      EXPECT_FALSE(outcome.error->message.empty());
    } else {
      ++parsed;
    }
  }
  // The mutations are mild enough that some scenes still parse, so both
  // outcomes have been exercised.
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace preview

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace preview {
namespace {

// Every scene example in docs/scene-format.md (the ```scene blocks) is a
// scene as it stands, and together they show every step.
TEST(SceneFormatDocs, EveryExampleParses) {
  // Two parent_path calls drop the scene's file name and then its folder, so the document is
  // looked for in a docs folder beside the folder that holds the default scene. Moving either
  // breaks this test.
  const std::filesystem::path docs =
      std::filesystem::path(SNOW_PREVIEW_DEFAULT_SCENE).parent_path().parent_path() / "docs" / "scene-format.md";
  std::ifstream in(docs);
  ASSERT_TRUE(in) << docs;
  std::string line, block;
  bool inScene = false;
  int blockStart = 0, lineNumber = 0;
  std::set<std::string> firstWords;
  while (std::getline(in, line)) {
    ++lineNumber;
    // The fence has to be the entire line. With a blank after it the block would not be opened,
    // and its example would go unparsed.
    if (!inScene && line == "```scene") {
      inScene = true;
      block.clear();
      // This is the fence's line, so a fault on line n of the example is on line blockStart + n of
      // the document.
      blockStart = lineNumber;
    } else if (inScene && line == "```") {
      inScene = false;
      const ParseOutcome outcome = ParseScene(block, "example");
      // The message is built only when the check fails, which is exactly when there is an error to
      // format.
      EXPECT_FALSE(outcome.error.has_value())
          << "the example at line " << blockStart << ": " << FormatSceneError(*outcome.error);
    } else if (inScene) {
      // std::getline removes the line end; putting it back keeps the example's lines apart for the
      // parser.
      block += line + "\n";
      std::istringstream words(line);
      std::string first;
      // Reading a word skips leading blanks, and an empty line yields none, so nothing is added
      // for it.
      if (words >> first) firstWords.insert(first);
    }
  }
  // Checked after the whole document is read, since the steps may be spread over several examples.
  // A set holds each word once, so the count is 1 however often a step appears. '$command' asks
  // for an example whose command number comes from a variable.
  for (const char* step : {"screen", "archive", "seed", "set", "background", "wait", "draw", "fill", "surface",
                           "switch", "BindMirrorSurface", "TogglePause", "AddFlakeGroup", "$command"})
    EXPECT_EQ(firstWords.count(step), 1u) << "no example starts with " << step;
}

}  // namespace
}  // namespace preview
