// The studio's keys, in one table: the usage text, the names that
// --script-keys presses and a shell's handling of a key pressed all come
// from it, so that they cannot disagree.
#ifndef SNOW_PREVIEW_STUDIO_KEY_TABLE_H
#define SNOW_PREVIEW_STUDIO_KEY_TABLE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace preview {

// What a key does. The studio carries out most of them; the panel, the
// window's shot, quitting and the answers to the shell's questions are
// the shell's (Studio::Carry).
enum class StudioCommand {
  TogglePause,
  FrameOn,
  FrameBack,
  FirstFrame,
  SecondBack,
  SecondOn,
  // The loop: its first and last frames at the frame on display, or none.
  LoopIn,
  LoopOut,
  LoopClear,
  Slower,
  Faster,
  // The loop (or the whole scene) to a GIF or a video, in the window.
  ExportGif,
  ExportVideo,
  Reload,
  PictureShot,
  WindowShot,
  TogglePanel,
  Save,
  Undo,
  Redo,
  Quit,
  // Closes an open menu or question; with none open, quits.
  Close,
  // The answers to a question about unsaved changes (saving is Save).
  Restore,
  Discard,
};

// How a key's words join the key's before it in the usage text.
enum class UsageJoin {
  Clause,     // "; ": another clause
  Item,       // ", ": another key in the same clause
  SameWords,  // "/": another key for the same command
};

struct StudioKey {
  // The key as --script-keys and the usage spell it: an optional "ctrl+"
  // and "shift+" and the key's name, lowercase as SDL and a browser both
  // name it ("space", "pageup", "s").
  const char* name;
  StudioCommand command;
  UsageJoin join;
  // What it does, for the usage text; empty when the next key's words say
  // it for both ("n/right, left one frame on or back").
  const char* words;
  // False for a second key to a command that the usage and --script-keys
  // leave out (ctrl+shift+z, which redoes as ctrl+y does).
  bool listed = true;
};

const std::vector<StudioKey>& StudioKeys();

// The name of the first listed key for the command ("ctrl+s" for Save), for
// a shell's buttons.
std::string KeyNameOf(StudioCommand command);

// The usage text's paragraph on the keys, wrapped, ending in a newline.
std::string KeysUsage();

// A key pressed: its name as in StudioKey (without the modifiers), and the
// modifiers held. A key with ctrl is only ever a ctrl key of the table;
// shift is looked at only where the table has a key with it.
struct KeyPress {
  std::string key;
  bool ctrl = false;
  bool shift = false;
};
std::optional<StudioCommand> CommandForKey(const KeyPress& press);
// The press that a table name stands for ("ctrl+s": s with ctrl held).
KeyPress PressNamed(const std::string& name);

// A key that the shell presses by itself, at a time in milliseconds after
// it has opened: "1500:s" presses s after 1.5 s.
struct ScriptedKey {
  int64_t atMs = 0;
  std::string key;  // the name of a listed key of StudioKeys()
};

// "1500:s,1600:q" into keys; false with the reason.
bool ParseScriptedKeys(const std::string& text, std::vector<ScriptedKey>* keys, std::string* error);

}  // namespace preview

#endif
