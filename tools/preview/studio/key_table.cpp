/*
 * Keeps the studio's key bindings in one static table and answers from it in both directions: a
 * press to a command, and a command to a key name. The usage text and the parser of scripted keys
 * read the same table, but only its listed rows, while a press is matched against unlisted rows
 * too. PressNamed splits a table name into key and modifiers, so that a row can be compared with a
 * press.
 */
#include "tools/preview/studio/key_table.h"

#include <cerrno>
#include <cstdlib>

namespace preview {

const std::vector<StudioKey>& StudioKeys() {
  using C = StudioCommand;
  using J = UsageJoin;
  // The order of the rows matters: the usage text follows it, KeyNameOf returns the first listed
  // row of a command, and a row with empty words leans on the rows after it. So n, right and left
  // read "n/right, left one frame on or back".
  static const std::vector<StudioKey> keys = {
      {"space", C::TogglePause, J::Clause, ""},
      {"p", C::TogglePause, J::SameWords, "pause and resume"},
      {"n", C::FrameOn, J::Clause, ""},
      {"right", C::FrameOn, J::SameWords, ""},
      {"left", C::FrameBack, J::Item, "one frame on or back"},
      {"home", C::FirstFrame, J::Clause, "the first frame"},
      {"pageup", C::SecondBack, J::Clause, ""},
      {"pagedown", C::SecondOn, J::Item,
       "a second back or on (back and forth by replaying the scene from its first line)"},
      {"i", C::LoopIn, J::Clause, ""},
      {"o", C::LoopOut, J::SameWords, "the loop's first or last frame at the frame shown"},
      {"l", C::LoopClear, J::Item, "no loop"},
      {"-", C::Slower, J::Clause, ""},
      {"=", C::Faster, J::SameWords, "play slower or faster (0.25x to 4x)"},
      {"e", C::ExportGif, J::Clause, "export the loop (or the whole scene) as a GIF"},
      {"shift+e", C::ExportVideo, J::Item, "as an MP4 video, beside the screenshots"},
      {"r", C::Reload, J::Clause,
       "reload the scene from disk (it also reloads by itself when the file or an image changes)"},
      {"s", C::PictureShot, J::Clause, "screenshot of the picture"},
      {"w", C::WindowShot, J::Item, "of the whole window (PNG)"},
      {"tab", C::TogglePanel, J::Clause, "the tuning panel"},
      {"ctrl+s", C::Save, J::Clause, "save the panel's changes"},
      {"ctrl+z", C::Undo, J::Clause, "undo"},
      {"ctrl+y", C::Redo, J::Item, "redo"},
      {"q", C::Quit, J::Clause, "quit (asking first when there are unsaved changes)"},
      {"escape", C::Close, J::Clause, "close a menu or a question, or quit when none is open"},
      {"ctrl+r", C::Restore, J::Clause, "restore"},
      {"ctrl+d", C::Discard, J::Item, "discard the unsaved changes a question asks about (ctrl+s saves them)"},
      {"ctrl+shift+z", C::Redo, J::Item, "", false},
  };
  return keys;
}

namespace {

// Indexed by UsageJoin's value, so the order here must be that of the enumerators Clause, Item,
// SameWords.
const char* const kJoins[] = {"; ", ", ", "/"};

// Breaks text into lines of at most width, at spaces; the first line
// starts with first, the others with more.
std::string Wrap(const std::string& text, const std::string& first, const std::string& more, size_t width) {
  std::string out = first;
  size_t lineLength = first.size();
  bool lineEmpty = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 1 is the space before the word. A word longer than width is not split; it stands on a
    // line of its own and runs over.
    if (!lineEmpty && lineLength + 1 + word.size() > width) {
      out += "\n" + more;
      lineLength = more.size();
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++lineLength;
    }
    out += word;
    lineLength += word.size();
    lineEmpty = false;
    start = end + 1;
  }
  return out + "\n";
}

bool ParseTime(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 20) return false;
  // strtoll sets errno on overflow but does not clear it, so an old value would look like a
  // failure here.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be a number from 0 to 2^40: "15x" stops at the x and is refused.
  if (errno != 0 || end == nullptr || *end != '\0' || value < 0 || value > (int64_t{1} << 40)) return false;
  *out = value;
  return true;
}

const StudioKey* ListedKeyNamed(const std::string& name) {
  for (const StudioKey& key : StudioKeys())
    if (key.listed && name == key.name) return &key;
  return nullptr;
}

std::string ListedKeyNames() {
  std::string list;
  for (const StudioKey& key : StudioKeys())
    if (key.listed) list += (list.empty() ? "" : ", ") + std::string(key.name);
  return list;
}

}  // namespace

std::string KeyNameOf(StudioCommand command) {
  for (const StudioKey& key : StudioKeys())
    if (key.listed && key.command == command) return key.name;
  return "";
}

std::string KeysUsage() {
  std::string text;
  for (const StudioKey& key : StudioKeys()) {
    if (!key.listed) continue;
    // The first key's join goes unused, as nothing stands before it.
    if (!text.empty()) text += kJoins[static_cast<int>(key.join)];
    text += key.name;
    if (*key.words != '\0') text += std::string(" ") + key.words;
  }
  return Wrap("keys: " + text, "  ", "        ", 72);
}

// Strips prefixes until none is left, so the modifiers may come in either order: "ctrl+shift+z"
// gives z with both set.
KeyPress PressNamed(const std::string& name) {
  KeyPress press;
  press.key = name;
  for (;;) {
    if (press.key.rfind("ctrl+", 0) == 0) {
      press.ctrl = true;
      press.key.erase(0, 5);
    } else if (press.key.rfind("shift+", 0) == 0) {
      press.shift = true;
      press.key.erase(0, 6);
    } else {
      return press;
    }
  }
}

std::optional<StudioCommand> CommandForKey(const KeyPress& press) {
  // A key the table has with these very modifiers, else the one without
  // shift: shift+s is s, and ctrl+shift+s is ctrl+s.
  std::optional<StudioCommand> withoutShift;
  for (const StudioKey& key : StudioKeys()) {
    const KeyPress named = PressNamed(key.name);
    if (named.key != press.key || named.ctrl != press.ctrl) continue;
    if (named.shift == press.shift) return key.command;
    // Kept rather than returned, since a row with shift may follow: for shift+e the row "e" comes
    // first, then "shift+e" matches exactly and wins.
    if (!named.shift) withoutShift = key.command;
  }
  return withoutShift;
}

// keys is emptied first; on a failure it holds the items read before the bad one, and error says
// what was wrong with that one.
bool ParseScriptedKeys(const std::string& text, std::vector<ScriptedKey>* keys, std::string* error) {
  keys->clear();
  size_t start = 0;
  // With <=, an empty text or a trailing comma yields one empty item, which has no colon and is
  // refused.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t colon = item.find(':');
    ScriptedKey key;
    if (colon == std::string::npos || !ParseTime(item.substr(0, colon), &key.atMs)) {
      *error = "--script-keys: expected TIME_MS:KEY, found '" + item + "'";
      return false;
    }
    key.key = item.substr(colon + 1);
    if (ListedKeyNamed(key.key) == nullptr) {
      *error = "--script-keys: unknown key '" + key.key + "' (" + ListedKeyNames() + ")";
      return false;
    }
    keys->push_back(key);
    if (end == text.size()) break;
    start = end + 1;
  }
  return true;
}

}  // namespace preview
