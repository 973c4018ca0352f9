/*
 * Gathers what a scene sets up for its snow before StartSnow, and adds ShowLayers flags to that
 * part of the text. ReadSceneSnow keeps the commands in one list, and its other tables refer to
 * them by index, so the list must keep its order. ShowLayersBeforeStart takes such a reading and
 * records its changes in the caller's TextEdits.
 */
#include "tools/preview/tuning/snow_lines.h"

#include "snow/host_interface.h"

namespace preview {

SceneSnow ReadSceneSnow(const Scene& scene) {
  SceneSnow snow;
  // Looks through all the listed steps, so a set of a screen variable after StartSnow counts too.
  for (const Step& step : scene.steps)
    if (const auto* set = std::get_if<SetVariableStep>(&step.body))
      if (set->kind == SceneArgKind::NumberVar &&
          (set->name == kScreenWidthVariable || set->name == kScreenHeightVariable))
        snow.screenVariablesSet = true;
  WalkCommands(scene, [&](const Step& step, const CommandStep& commandStep, int32_t command,
                           const SceneVariables& variables) {
    SceneCommand read{step.line, &commandStep, {}};
    for (const SceneArg& arg : commandStep.args) read.numbers.push_back(variables.Number(arg));
    const auto& numbers = read.numbers;
    // Stands ahead of the StartSnow check so that usedSlots also gets slots loaded later.
    // loadedImages takes only loads before StartSnow, and the first one for each name.
    if (command == CommandLoadFlakeImage && numbers.size() >= 2 && numbers[1]) {
      snow.usedSlots.insert(*numbers[1]);
      const std::optional<std::string> name = variables.Text(commandStep.args[0]);
      if (snow.startLine == 0 && name && !name->empty() && !snow.loadedImages.count(*name))
        snow.loadedImages[*name] = {*numbers[1], step.line};
    }
    if (snow.startLine != 0) return;
    // The index this command will have once it is pushed after the switch. StartSnow returns
    // before that and is not in the list.
    const size_t index = snow.commands.size();
    switch (command) {
      case CommandStartSnow: snow.startLine = step.line; return;
      case CommandSetWind: snow.winds.push_back(index); break;
      case CommandShowLayers: snow.shows.push_back(index); break;
      case CommandSetLayerClip:
        // Records where each run starts: a second clip on the line has at = 5.
        for (size_t at = 0; at + 5 <= numbers.size(); at += 5)
          if (numbers[at]) snow.clips[*numbers[at]].push_back({index, at});
        break;
      case CommandAddFlakeGroup:
        if (!numbers.empty() && numbers[0]) snow.groups[*numbers[0]].push_back(index);
        break;
      case CommandSetLayerRegion:
        if (!numbers.empty() && numbers[0]) snow.regionLayers.insert(*numbers[0]);
        break;
      default: break;
    }
    snow.commands.push_back(std::move(read));
  });
  return snow;
}

// A single CRLF anywhere decides for the whole text.
std::string LineEnding(const std::string& text) { return text.find("\r\n") != std::string::npos ? "\r\n" : "\n"; }

// When the scene has no ShowLayers before StartSnow, startLine must not be 0. Asked for layers 2
// and 5 with "ShowLayers 2 0" there, it turns the flag of 2 to 1 and appends " 5 1".
void ShowLayersBeforeStart(const std::set<int32_t>& layers, const SceneSnow& snow, TextEdits* edits,
                           const std::string& eol) {
  std::set<int32_t> named;
  // Every pair that names a wanted layer is rewritten, so a later pair cannot hide it again.
  for (size_t index : snow.shows) {
    const SceneCommand& command = snow.commands[index];
    for (size_t at = 0; at + 2 <= command.numbers.size(); at += 2) {
      if (!command.numbers[at] || !layers.count(*command.numbers[at])) continue;
      named.insert(*command.numbers[at]);
      edits->Rewrite(command, at + 1, 1, {{1, ""}});
    }
  }
  std::string added;
  for (int32_t layer : layers)
    if (!named.count(layer)) added += " " + std::to_string(layer) + " 1";
  if (added.empty()) return;
  if (snow.shows.empty()) {
    const size_t at = edits->LineStart(snow.startLine);
    edits->Replace(at, at, "ShowLayers" + added + eol);
    return;
  }
  const SceneCommand& last = snow.commands[snow.shows.back()];
  // A ShowLayers without arguments is extended right after its command word.
  const size_t at = edits->TokenEnd(last.step->args.empty() ? last.step->command : last.step->args.back());
  edits->Replace(at, at, added);
}

}  // namespace preview
