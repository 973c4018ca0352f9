#include "tools/preview/scene/command_listing.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "snow/filter_timing.h"
#include "tools/preview/scene/filter_commands.h"
#include "tools/preview/scene/scene_walk.h"

namespace preview {

namespace {

// A text as a scene writes it, in double quotes with its escapes.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\n') quoted += "\\n";
    else if (c == '\t') quoted += "\\t";
    else quoted += c;
  }
  return quoted + "\"";
}

// "frame 48        2.016 s" (the time of frame 48 at the filter's interval).
std::string FrameAndTime(int64_t frame) {
  const int64_t ms = frame * kFrameIntervalMs;
  char text[64];
  std::snprintf(text, sizeof text, "frame %-6" PRId64 " %4" PRId64 ".%03" PRId64 " s", frame, ms / 1000, ms % 1000);
  return text;
}

std::string SeenAs(int64_t frame) {
  const int64_t ms = frame * kFrameIntervalMs;
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64 " s", ms / 1000, ms % 1000);
  return text;
}

std::string Where(const std::string& surface) { return surface.empty() ? "the screen" : "surface " + surface; }

std::string Point(int32_t x, int32_t y) { return std::to_string(x) + ", " + std::to_string(y); }

// One argument as the game's script passes it.
std::string ArgumentText(const SceneArg& arg, const SceneVariables& variables) {
  if (arg.kind == SceneArgKind::SurfaceId) return "<surface " + arg.text + ">";
  if (const auto number = variables.Number(arg)) return std::to_string(*number);
  if (const auto text = variables.Text(arg)) return Quoted(*text);
  return "?";  // a variable not set: the parser lets none through
}

std::string CommandLine(const CommandStep& command, int32_t number, const SceneVariables& variables) {
  std::string line = "FilterFunc " + std::to_string(number);
  for (const SceneArg& arg : command.args) line += " " + ArgumentText(arg, variables);
  const FilterCommandInfo* info = FilterCommandByNumber(number);
  line += "  # " + (info != nullptr ? std::string(info->name) : "command " + std::to_string(number) +
                                                                   " (the filter does nothing for it)");
  return line;
}

// What the engine does at a step that is not a command; empty for a set,
// whose values the commands carry.
std::string EngineStep(const StepBody& body, int64_t frame, int64_t* nextFrame) {
  if (const auto* wait = std::get_if<WaitStep>(&body)) {
    const int64_t frames = WaitInFrames(*wait, kFrameIntervalMs);
    *nextFrame = frame + frames;
    const std::string length = wait->unit == WaitUnit::Frames
                                   ? std::to_string(wait->amount) + " frames (" + SeenAs(frames) + ")"
                                   : std::to_string(wait->amount) + " ms (" + std::to_string(frames) + " frames, " +
                                         SeenAs(frames) + ")";
    return "wait " + length + ", to frame " + std::to_string(*nextFrame);
  }
  if (const auto* background = std::get_if<BackgroundStep>(&body))
    return "the engine draws " + Quoted(background->file) + " at 0, 0 of the screen, black around it";
  if (const auto* draw = std::get_if<DrawImageStep>(&body))
    return "the engine draws " + Quoted(draw->file) + " at " + Point(draw->x, draw->y) + " of " + Where(draw->surface);
  if (const auto* fill = std::get_if<FillRectStep>(&body))
    return "the engine fills " + Point(fill->x, fill->y) + ", " + std::to_string(fill->width) + " x " +
           std::to_string(fill->height) + " of " + Where(fill->surface) + " with red " + std::to_string(fill->red) +
           ", green " + std::to_string(fill->green) + ", blue " + std::to_string(fill->blue);
  if (const auto* surface = std::get_if<CreateSurfaceStep>(&body))
    return "the engine makes surface " + surface->name + ", " + std::to_string(surface->width) + " x " +
           std::to_string(surface->height) + " with its origin at " + Point(surface->originX, surface->originY);
  if (const auto* show = std::get_if<SwitchScreenStep>(&body))
    return "the engine shows surface " + show->surface + " as its screen, from " + Point(show->x, show->y);
  return std::string();
}

}  // namespace

std::string ListFilterCommands(const Scene& scene) {
  std::string listing =
      "# The filter commands of " + scene.fileName + ",\n"
      "# in the order the engine's script sends them. Each line: the frame and its time (frame N\n"
      "# is N x " + std::to_string(kFrameIntervalMs) +
      " ms after the first command), then the command number and its arguments as\n"
      "# FilterFunc reads them, every variable resolved; <surface NAME> is the game's id for that\n"
      "# surface. Lines that start with '#' say what the engine itself does there.\n"
      "# screen " + std::to_string(scene.screenWidth) + " x " + std::to_string(scene.screenHeight) + "\n";
  int64_t frame = 0;
  const std::string line = ", line ";
  WalkSteps(scene, [&](const Step& step, const SceneVariables& variables) {
    if (const auto* command = std::get_if<CommandStep>(&step.body)) {
      const auto number = variables.Number(command->command);
      if (number)
        listing += FrameAndTime(frame) + "  " + CommandLine(*command, *number, variables) + line +
                   std::to_string(step.line) + "\n";
      return;
    }
    int64_t next = frame;
    const std::string said = EngineStep(step.body, frame, &next);
    if (!said.empty()) listing += "# " + FrameAndTime(frame) + "  " + said + "  # line " + std::to_string(step.line) + "\n";
    frame = next;
  });
  return listing + "# " + FrameAndTime(frame) + "  the scene ends\n";
}

}  // namespace preview
