// The one walk over a parsed scene: lines by the parser's rule, token spans
// in the whole text, and the variables as they stand at each command.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/preview_test_support.h"
#include "tools/files/whole_file.h"
#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/scene/scene_walk.h"

namespace preview_test {
namespace {

using preview::SceneLine;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (const SceneLine& line : preview::SplitSceneLines(text)) lines.emplace_back(preview::LineBytes(text, line));
  return lines;
}

struct LineCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

// The rule every reader of a scene's text shares: the parser counts the
// lines so, so a line number of a message or a step is an index here.
TEST(SceneLines, OneRuleForTheByteOrderMarkLineEndsAndTheLastLine) {
  const std::vector<LineCase> cases = {
      {"Empty", "", {""}},
      {"FinalNewline", "a\nb\n", {"a", "b", ""}},
      {"NoFinalNewline", "a\nb", {"a", "b"}},
      {"Crlf", "a\r\nb\r\n", {"a", "b", ""}},
      {"LoneCarriageReturnStays", "a\rb\n\r", {"a\rb", ""}},
      {"ByteOrderMark", "\xEF\xBB\xBF" "a\nb", {"a", "b"}},
      {"ByteOrderMarkOnly", "\xEF\xBB\xBF", {""}},
      {"ByteOrderMarkOnlyAtTheStart", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinesOf(c.text), c.lines);
    // The lines and their line ends cover the text after the mark, in order.
    const std::vector<SceneLine> lines = preview::SplitSceneLines(c.text);
    EXPECT_EQ(lines.front().start, c.text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3u : 0u);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].start, lines[i - 1].next);
    EXPECT_EQ(lines.back().next, c.text.size());
  }
}

// Where the parser found each token, as offsets into the text the tuning
// model edits: the byte order mark counts in the offset, not the column.
TEST(SceneSpans, TokensOfCommandsAndSetLinesPointAtTheirBytes) {
  const std::string text =
      "\xEF\xBB\xBF" "set $count = 0x20\r\n"
      "set @name = \"flake\"\r\n"
      "  LoadFlakeImage @name 3\r\n"
      "AddFlakeGroup 0 3 $count 256";
  const preview::ParseOutcome parsed = preview::ParseScene(text, "t.scene");
  ASSERT_TRUE(parsed.scene) << preview::FormatSceneError(*parsed.error);
  const std::vector<SceneLine> lines = preview::SplitSceneLines(text);
  auto spelled = [&](const preview::SourcePos& pos) {
    const preview::SourceSpan span = preview::SpanOf(lines, pos);
    return text.substr(span.offset, static_cast<size_t>(span.length));
  };
  const auto& steps = parsed.scene->steps;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(spelled(std::get<preview::SetVariableStep>(steps[0].body).value), "0x20");
  EXPECT_EQ(spelled(std::get<preview::SetVariableStep>(steps[1].body).value), "\"flake\"");
  const auto& load = std::get<preview::CommandStep>(steps[2].body);
  EXPECT_EQ(spelled(load.command.pos), "LoadFlakeImage");
  EXPECT_EQ(spelled(load.args[0].pos), "@name");
  const auto& group = std::get<preview::CommandStep>(steps[3].body);
  EXPECT_EQ(spelled(group.args[2].pos), "$count");
  EXPECT_EQ(spelled(group.args[3].pos), "256");
}

// What each command sees, written as "LINE: command number, then each
// argument as a number or a text ('-': neither)".
std::vector<std::string> Walked(const std::string& text) {
  const preview::ParseOutcome parsed = preview::ParseScene(text, "t.scene");
  EXPECT_TRUE(parsed.scene) << preview::FormatSceneError(*parsed.error);
  std::vector<std::string> seen;
  if (!parsed.scene) return seen;
  preview::WalkCommands(*parsed.scene, [&](const preview::Step& step, const preview::CommandStep& command,
                                           int32_t number, const preview::SceneVariables& variables) {
    std::string line = std::to_string(step.line) + ": " + std::to_string(number);
    for (const preview::SceneArg& arg : command.args) {
      const auto value = variables.Number(arg);
      const auto text = variables.Text(arg);
      line += " " + (value ? std::to_string(*value) : text ? "'" + *text + "'" : std::string("-"));
    }
    seen.push_back(line);
  });
  return seen;
}

TEST(SceneWalk, CommandsSeeTheVariablesAsSetAboveThem) {
  const std::string text =
      "screen 320 200\n"
      "set $n = 1\n"
      "set &n = 2\n"
      "set @n = \"one\"\n"
      "15 $n &n @n $screenWidth $screenHeight\n"
      "set $n = 0xFFFFFFFF\n"
      "set @n = \"two\"\n"
      "15 $n &n @n \"text\"\n"
      "set $c = 15\n"
      "$c $n\n";
  // $n and &n are two variables; a later set changes only the commands
  // below it; the screen's size is set from the start; a command number
  // may come from a variable.
  EXPECT_EQ(Walked(text), (std::vector<std::string>{"5: 15 1 2 'one' 320 200", "8: 15 -1 2 'two' 'text'",
                                                    "10: 15 -1"}));
}

TEST(SceneWalk, TheScreenSizeVariablesFollowTheScreenLineAndDefault) {
  EXPECT_EQ(Walked("15 $screenWidth $screenHeight\n"), (std::vector<std::string>{"1: 15 640 480"}));
  EXPECT_EQ(Walked("\xEF\xBB\xBFscreen 8 9\r\n15 $screenWidth $screenHeight"),
            (std::vector<std::string>{"2: 15 8 9"}));
}

// The capped reader: a file within the cap is read whole, a longer one is
// refused whatever its length, and a file that is not there says why.
TEST(WholeFile, ReadsUpToTheCapAndRefusesALongerFile) {
  ScratchFolder dir;
  const std::string path = dir.File("f");
  const std::string bytes(70000, 'x');
  WriteText(path, bytes);
  tool_files::WholeFile whole = tool_files::ReadWholeFile(path, bytes.size());
  ASSERT_TRUE(whole.bytes);
  EXPECT_EQ(*whole.bytes, bytes);
  whole = tool_files::ReadWholeFile(path, bytes.size() - 1);
  EXPECT_EQ(whole.fault, tool_files::ReadFault::TooLarge);
  EXPECT_FALSE(whole.bytes);
  whole = tool_files::ReadWholeFile(dir.File("none"), 10);
  EXPECT_EQ(whole.fault, tool_files::ReadFault::CannotOpen);
  EXPECT_EQ(whole.reason, "No such file or directory");
  // A FIFO, which would hold a plain open until a writer came, is refused
  // at once.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
  whole = tool_files::ReadWholeFile(dir.File("fifo"), 10);
  EXPECT_EQ(whole.fault, tool_files::ReadFault::CannotOpen);
  EXPECT_EQ(whole.reason, tool_files::kNotARegularFile);
}

// The editor's reader keeps its messages, and refuses a scene larger than
// the cap as the parser does.
TEST(SceneText, TheEditorsReaderHasTheCapAndItsOwnMessages) {
  ScratchFolder dir;
  std::string error;
  EXPECT_FALSE(preview::ReadSceneText(dir.File("none.scene"), &error));
  EXPECT_EQ(error, "cannot open " + dir.File("none.scene") + ": No such file or directory");
  EXPECT_FALSE(preview::ReadSceneText(dir.Path().string(), &error));
  EXPECT_EQ(error, "cannot read " + dir.Path().string() + ": Is a directory");
  const std::string big = dir.File("big.scene");
  WriteText(big, std::string(preview::kMaxSceneFileSize + 1, '#'));
  EXPECT_FALSE(preview::ReadSceneText(big, &error));
  EXPECT_EQ(error, big + ": error: the scene is larger than 4 MiB");
  EXPECT_EQ(preview::LoadSceneFile(big).error->message, "the scene is larger than 4 MiB");
}

}  // namespace
}  // namespace preview_test
