/*
 * Computes the full text of a scene after one flake group or layer is added or taken out, leaving
 * the scene and its SceneTuning as they were. Two readings of the current scene guide this:
 * AllCommands covers every command, while ReadSceneSnow describes what stands before StartSnow.
 * The changes are gathered as TextEdits on the current text, and out is filled only after the last
 * check has passed. The two removals have their result parsed by KeepsAGroup; the two additions
 * return theirs unparsed. The caller must pass real objects for out and why.
 */
#include "tools/preview/tuning/scene_structure.h"

#include <set>
#include <vector>

#include "snow/filter_limits.h"
#include "snow/host_interface.h"
#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/tuning/snow_lines.h"

namespace preview {

namespace {

// A command anywhere in the scene, with its numbers as the filter gets them.
struct AnyCommand {
  // The command code from the walk, which NamesLayer needs to know which of the numbers are
  // layers.
  int32_t command = 0;
  SceneCommand read;
};

// Unlike ReadSceneSnow this does not stop at StartSnow, so groups and layers used later in the
// scene count too. The entries keep pointers to the steps walked, so use the list only while that
// scene is alive and unchanged.
std::vector<AnyCommand> AllCommands(const Scene& scene) {
  std::vector<AnyCommand> all;
  WalkCommands(scene, [&](const Step& step, const CommandStep& commandStep, int32_t command,
                           const SceneVariables& variables) {
    AnyCommand one{command, {step.line, &commandStep, {}}};
    // One entry per argument, empty where it has no number, so that an index into numbers is also
    // an index into args.
    for (const SceneArg& arg : commandStep.args) one.read.numbers.push_back(variables.Number(arg));
    all.push_back(std::move(one));
  });
  return all;
}

// A layer argument without a known number is an empty optional, which never equals layer, so such
// a command is not taken to name it.
bool NamesLayer(const AnyCommand& command, int layer) {
  const auto& numbers = command.read.numbers;
  switch (command.command) {
    case CommandAddFlakeGroup:
    case CommandSetLayerRegion:
      return !numbers.empty() && numbers[0] == layer;
    case CommandSetLayerClip:
      // Clips come in runs of five with the layer first: ten numbers are looked at in places 0 and
      // 5. An incomplete run at the end is ignored.
      for (size_t at = 0; at + 5 <= numbers.size(); at += 5)
        if (numbers[at] == layer) return true;
      return false;
    case CommandShowLayers:
      for (size_t at = 0; at + 2 <= numbers.size(); at += 2)
        if (numbers[at] == layer) return true;
      return false;
    default: return false;
  }
}

// The image slot a new group of the layer takes: its last group's, else
// the first slot loaded before StartSnow.
bool SlotForNewGroup(const std::vector<AnyCommand>& all, const SceneSnow& snow, int layer, WrittenNumber* slot,
                     std::string* why) {
  // A later match replaces an earlier one, so the last group wins. A group whose slot has no known
  // number is passed over, and an earlier group of the layer can still supply the slot.
  const AnyCommand* last = nullptr;
  for (const AnyCommand& command : all)
    if (command.command == CommandAddFlakeGroup && NamesLayer(command, layer) && command.read.numbers.size() >= 2 &&
        command.read.numbers[1])
      last = &command;
  if (last != nullptr) {
    *slot = {*last->read.numbers[1], ""};
    return true;
  }
  // Zero means none found yet, since lines count from 1. The images are keyed by name, so the
  // earliest load has to be searched for by its line.
  int firstLine = 0;
  for (const auto& [name, loaded] : snow.loadedImages)
    if (firstLine == 0 || loaded.second < firstLine) {
      firstLine = loaded.second;
      *slot = {loaded.first, ""};
    }
  if (firstLine == 0) {
    *why = "no image is loaded before StartSnow (line " + std::to_string(snow.startLine) +
           ") for the group to draw: load one into a slot first (LoadFlakeImage \"NAME\" SLOT)";
    return false;
  }
  return true;
}

// Writes layer, slot, count and opacity, ending in "100 256" with the present constants. The
// optional fromTop flag is left off, so the filter's own default applies.
std::string GroupLine(int layer, const WrittenNumber& slot) {
  return "AddFlakeGroup " + std::to_string(layer) + " " + Spelled(slot) + " " + std::to_string(kAddedGroupCount) +
         " " + std::to_string(kAddedGroupOpacity);
}

// A startLine of 0 means the walk met no StartSnow. Check this before using startLine as a place
// to insert, because no line has the number 0.
bool NeedsStartSnow(const SceneSnow& snow, std::string* why) {
  if (snow.startLine != 0) return true;
  *why = "the scene has no StartSnow to put the new lines before";
  return false;
}

// Whether any ShowLayers before StartSnow names the layer (then its flag
// is the author's, and stays).
bool ShownBeforeStart(const SceneSnow& snow, int layer) {
  for (size_t index : snow.shows) {
    const SceneCommand& command = snow.commands[index];
    for (size_t at = 0; at + 2 <= command.numbers.size(); at += 2)
      if (command.numbers[at] == layer) return true;
  }
  return false;
}

// Removes the runs of arguments of command (each count long, from a
// multiple of count) whose first number is layer: the whole line when
// every run goes.
void RemoveRunsOfLayer(const SceneCommand& command, size_t count, int layer, TextEdits* edits) {
  const std::vector<SceneArg>& args = command.step->args;
  // Counting first decides between dropping the line and cutting runs out of it, since a command
  // word left with no arguments would otherwise remain. Callers pass a command that NamesLayer
  // accepted, so at least one run matches.
  size_t runs = 0, removed = 0;
  for (size_t at = 0; at + count <= command.numbers.size(); at += count, ++runs)
    removed += command.numbers[at] == layer;
  if (removed == runs) {
    edits->RemoveLine(command.line);
    return;
  }
  for (size_t at = 0; at + count <= command.numbers.size(); at += count) {
    if (command.numbers[at] != layer) continue;
    // The cut starts at the end of the token before the run, so the blank in front goes with it.
    // Taking layer 2 out of "ShowLayers 1 1 2 0" has at = 2 and cuts from the end of args[1] to
    // the end of args[3], leaving "ShowLayers 1 1".
    const size_t start = at == 0 ? edits->TokenEnd(command.step->command) : edits->TokenEnd(args[at - 1]);
    edits->Replace(start, edits->TokenEnd(args[at + count - 1]), "");
  }
}

// Inserts line (without its line end) after the line after.
void InsertAfterLine(TextEdits* edits, int after, const std::string& line, const std::string& eol) {
  // Line numbers start at 1 and the list of lines at 0.
  const SceneLine& bytes = edits->Lines()[static_cast<size_t>(after - 1)];
  if (bytes.next == bytes.end)  // the last line, with no line end
    edits->Replace(bytes.end, bytes.end, eol + line);
  else
    edits->Replace(bytes.next, bytes.next, line + eol);
}

// A removal that would leave no group before StartSnow is refused: the
// filter's StartSnow needs flakes, and none of the scene would play.
bool KeepsAGroup(const SceneTuning& tuning, const std::string& text, std::string* why) {
  // Both texts are read the same way, and only groups before StartSnow are counted. A scene that
  // had none to begin with passes, since the removal costs it nothing.
  const SceneSnow before = ReadSceneSnow(tuning.CurrentScene());
  ParseOutcome after = ParseScene(text, tuning.CurrentScene().fileName);
  if (before.groups.empty() || (after.scene && !ReadSceneSnow(*after.scene).groups.empty())) return true;
  *why = "it holds the scene's last group before StartSnow, and StartSnow needs one (add another first)";
  return false;
}

}  // namespace

bool AddGroupText(const SceneTuning& tuning, int layer, StructureEdit* out, std::string* why) {
  if (layer < 0 || layer >= kLayerCount) {
    *why = "there is no layer " + std::to_string(layer);
    return false;
  }
  const Scene& scene = tuning.CurrentScene();
  const std::vector<AnyCommand> all = AllCommands(scene);
  const SceneSnow snow = ReadSceneSnow(scene);
  WrittenNumber slot;
  // The slot is settled before any edit is made, so a scene with no image to draw is refused
  // early.
  if (!SlotForNewGroup(all, snow, layer, &slot, why)) return false;
  const std::string eol = LineEnding(tuning.Text());
  TextEdits edits(tuning.Text());
  int lastGroup = 0;
  // Finds the last group's line whatever its slot, so this may be a later group than the one that
  // supplied the slot.
  for (const AnyCommand& command : all)
    if (command.command == CommandAddFlakeGroup && NamesLayer(command, layer)) lastGroup = command.read.line;
  int line = 0;
  if (lastGroup != 0) {
    InsertAfterLine(&edits, lastGroup, GroupLine(layer, slot), eol);
    line = lastGroup + 1;
  } else {
    // StartSnow is required only on this path; a layer that already has a group gives the place
    // itself.
    if (!NeedsStartSnow(snow, why)) return false;
    const size_t at = edits.LineStart(snow.startLine);
    edits.Replace(at, at, GroupLine(layer, slot) + eol);
    // The new line goes in where StartSnow stood and so takes over its number.
    line = snow.startLine;
    if (!ShownBeforeStart(snow, layer)) ShowLayersBeforeStart({layer}, snow, &edits, eol);
  }
  out->text = edits.Result();
  out->summary = "added a group to layer " + std::to_string(layer) + ", line " + std::to_string(line);
  return true;
}

bool RemoveGroupText(const SceneTuning& tuning, int groupLine, StructureEdit* out, std::string* why) {
  for (const AnyCommand& command : AllCommands(tuning.CurrentScene())) {
    // The line must match and also hold an AddFlakeGroup; any other command on it falls through to
    // the refusal below.
    if (command.read.line != groupLine || command.command != CommandAddFlakeGroup) continue;
    TextEdits edits(tuning.Text());
    edits.RemoveLine(groupLine);
    if (!KeepsAGroup(tuning, edits.Result(), why)) return false;
    out->text = edits.Result();
    out->summary = "removed the group on line " + std::to_string(groupLine);
    return true;
  }
  *why = "line " + std::to_string(groupLine) + " is no AddFlakeGroup";
  return false;
}

bool AddLayerText(const SceneTuning& tuning, StructureEdit* out, std::string* why) {
  const Scene& scene = tuning.CurrentScene();
  const std::vector<AnyCommand> all = AllCommands(scene);
  const SceneSnow snow = ReadSceneSnow(scene);
  if (!NeedsStartSnow(snow, why)) return false;
  int layer = 0;
  // Any mention counts, even a clip or a ShowLayers pair without a group, so a new layer never
  // takes over settings already written for that number.
  auto used = [&](int candidate) {
    for (const AnyCommand& command : all)
      if (NamesLayer(command, candidate)) return true;
    return false;
  };
  while (layer < kLayerCount && used(layer)) ++layer;
  if (layer == kLayerCount) {
    *why = "every one of the " + std::to_string(kLayerCount) + " layers is used";
    return false;
  }
  WrittenNumber slot;
  if (!SlotForNewGroup(all, snow, layer, &slot, why)) return false;
  const std::string eol = LineEnding(tuning.Text());
  // The screen's variables where the scene leaves them the screen's size.
  const std::string width = snow.screenVariablesSet ? std::to_string(scene.screenWidth)
                                                    : std::string("$") + kScreenWidthVariable;
  // Setting either screen variable anywhere in the scene switches both sizes to plain numbers, as
  // the variables may then no longer hold the screen's size.
  const std::string height = snow.screenVariablesSet ? std::to_string(scene.screenHeight)
                                                     : std::string("$") + kScreenHeightVariable;
  const std::string lines = "SetLayerClip " + std::to_string(layer) + " 0 0 " + width + " " + height + eol +
                            GroupLine(layer, slot) + eol;
  TextEdits edits(tuning.Text());
  // The first ShowLayers, if there is one, so that the clip and the group stand ahead of the line
  // that may show the layer.
  const int before = snow.shows.empty() ? snow.startLine : snow.commands[snow.shows.front()].line;
  const size_t at = edits.LineStart(before);
  edits.Replace(at, at, lines);
  ShowLayersBeforeStart({layer}, snow, &edits, eol);
  out->text = edits.Result();
  // The clip takes the number of the line it is put before, and the group the next one.
  out->summary = "added layer " + std::to_string(layer) + " (lines " + std::to_string(before) + " and " +
                 std::to_string(before + 1) + ")";
  return true;
}

bool RemoveLayerText(const SceneTuning& tuning, int layer, StructureEdit* out, std::string* why) {
  TextEdits edits(tuning.Text());
  int lines = 0;
  // Lines are found in the current scene, after StartSnow as well as before it. Clip and
  // ShowLayers lines may serve other layers and lose only their matching runs.
  for (const AnyCommand& command : AllCommands(tuning.CurrentScene())) {
    if (!NamesLayer(command, layer)) continue;
    ++lines;
    switch (command.command) {
      case CommandSetLayerClip: RemoveRunsOfLayer(command.read, 5, layer, &edits); break;
      case CommandShowLayers: RemoveRunsOfLayer(command.read, 2, layer, &edits); break;
      // Group and region lines name a single layer, so the whole line can go.
      default: edits.RemoveLine(command.read.line); break;
    }
  }
  if (lines == 0) {
    *why = "no line names layer " + std::to_string(layer);
    return false;
  }
  // Checked once on the finished text, because a layer can hold several groups and only the sum of
  // the removals shows whether one is left.
  if (!KeepsAGroup(tuning, edits.Result(), why)) return false;
  out->text = edits.Result();
  out->summary = "removed layer " + std::to_string(layer) + " from " + std::to_string(lines) +
                 (lines == 1 ? " line" : " lines");
  return true;
}

}  // namespace preview
