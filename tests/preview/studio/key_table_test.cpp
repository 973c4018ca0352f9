// The key table is the one place the keys are written: the usage text,
// --script-keys and the handling of a key pressed all follow it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/preview/preview_options.h"
#include "tools/preview/studio/key_table.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;
using preview::StudioCommand;

// Every listed key can be scripted and pressed, does its command, and is in
// the usage text; the unlisted one is neither scripted nor shown.
TEST(KeyTable, UsageScriptedKeysAndHandlingComeFromTheTable) {
  const std::string usage = preview::KeysUsage();
  EXPECT_THAT(preview::PreviewUsage(), HasSubstr(usage));
  // The paragraph's words and key names, apart.
  std::set<std::string> words;
  std::string word;
  for (char c : usage + " ") {
    if (c == ' ' || c == '\n' || c == '/' || c == ',' || c == ';') {
      if (!word.empty()) words.insert(word);
      word.clear();
    } else {
      word += c;
    }
  }
  for (const preview::StudioKey& key : preview::StudioKeys()) {
    std::vector<preview::ScriptedKey> scripted;
    std::string error;
    const std::string name = key.name;
    EXPECT_EQ(preview::ParseScriptedKeys("10:" + name, &scripted, &error), key.listed) << name << ": " << error;
    EXPECT_EQ(preview::CommandForKey(preview::PressNamed(name)), key.command) << name;
    const bool shown = words.count(name) != 0;
    EXPECT_EQ(shown, key.listed) << name << " in " << usage;
  }
}

// The usage's paragraph fits the usage's width, under its heading.
TEST(KeyTable, UsageParagraphIsWrappedUnderItsHeading) {
  std::istringstream lines(preview::KeysUsage());
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    EXPECT_LE(line.size(), 72u) << line;
    EXPECT_EQ(line.rfind(n == 0 ? "  keys: " : "        ", 0), 0u) << line;
  }
}

// Modifiers as the window had them: ctrl only ever picks a ctrl key, shift
// is looked at only where the table has a key with it.
TEST(KeyTable, ModifiersPickTheKeysOfTheTable) {
  const struct {
    preview::KeyPress press;
    std::optional<StudioCommand> command;
  } cases[] = {
      {{"z", true, false}, StudioCommand::Undo},      {{"z", true, true}, StudioCommand::Redo},
      {{"y", true, true}, StudioCommand::Redo},       {{"s", true, true}, StudioCommand::Save},
      {{"s", false, true}, StudioCommand::PictureShot}, {{"s", false, false}, StudioCommand::PictureShot},
      {{"space", true, false}, std::nullopt},         {{"x", false, false}, std::nullopt},
      {{"pageup", false, false}, StudioCommand::SecondBack}, {{"escape", false, false}, StudioCommand::Close},
      {{"q", false, false}, StudioCommand::Quit},        {{"r", true, false}, StudioCommand::Restore},
      {{"r", false, false}, StudioCommand::Reload},      {{"d", true, false}, StudioCommand::Discard},
      {{"d", false, false}, std::nullopt},
      {{"e", false, false}, StudioCommand::ExportGif},   {{"e", false, true}, StudioCommand::ExportVideo},
      {{"e", true, false}, std::nullopt},                {{"i", false, false}, StudioCommand::LoopIn},
      {{"o", false, false}, StudioCommand::LoopOut},     {{"l", false, false}, StudioCommand::LoopClear},
      {{"-", false, false}, StudioCommand::Slower},      {{"=", false, false}, StudioCommand::Faster},
  };
  for (const auto& c : cases)
    EXPECT_EQ(preview::CommandForKey(c.press), c.command)
        << c.press.key << (c.press.ctrl ? " ctrl" : "") << (c.press.shift ? " shift" : "");
}

// --script-keys names the keys it knows when it meets one it does not.
TEST(KeyTable, AnUnknownScriptedKeyListsTheKnownOnes) {
  std::vector<preview::ScriptedKey> keys;
  std::string error;
  EXPECT_FALSE(preview::ParseScriptedKeys("10:s,20:ctrl+shift+z", &keys, &error));
  EXPECT_EQ(error,
            "--script-keys: unknown key 'ctrl+shift+z' (space, p, n, right, left, home, pageup, pagedown, i, o, l, -, =, "
            "e, shift+e, r, s, w, tab, ctrl+s, ctrl+z, ctrl+y, q, escape, ctrl+r, ctrl+d)");
  ASSERT_TRUE(preview::ParseScriptedKeys("0:tab,1500:ctrl+s", &keys, &error)) << error;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].atMs, 1500);
  EXPECT_EQ(keys[1].key, "ctrl+s");
}

}  // namespace
}  // namespace preview_test
