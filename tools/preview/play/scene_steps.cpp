// Running a scene's steps through the engine and the filter: commands with
// their arguments read as the filter reads them, set lines, surfaces,
// drawings, and what the previewer's account says of each command.
#include <algorithm>
#include <utility>

#include "snow/mirror_modes.h"
#include "tools/preview/play/scene_player.h"
#include "tools/preview/scene/filter_commands.h"

namespace preview {

namespace {

// The value the filter reads from an argument node, from the variables set
// so far (the parser lets only set variables through).
FilterArg ValueOf(const SceneArg& arg, int32_t surfaceId, const SceneVariables& variables) {
  // A variable that is not set reads as 0 or as an empty text here instead of failing. Only the
  // text kinds set kind, so the number cases rely on the kind a new FilterArg starts with.
  FilterArg value;
  switch (arg.kind) {
    case SceneArgKind::Number:
    case SceneArgKind::NumberVar:
    case SceneArgKind::NumberRef:
      value.number = variables.Number(arg).value_or(0);
      // A value the author named, not a number written out.
      value.fromVariable = arg.kind != SceneArgKind::Number;
      break;
    case SceneArgKind::SurfaceId:
      // The scene knows a surface by name only, so the caller looks the id up and hands it in; the
      // other kinds ignore it.
      value.number = surfaceId;
      break;
    case SceneArgKind::Text:
    case SceneArgKind::StringVar:
      value.kind = FilterArg::Text;
      value.text = variables.Text(arg).value_or("");
      break;
  }
  return value;
}

}  // namespace

// Looks up the images that commands name without calling the filter, and returns how many lookups
// failed. The count is of commands, not of files: one missing image named on two lines is reported
// twice and counts 2.
int ScenePlayer::CheckNamedImages() {
  int missing = 0;
  WalkCommands(scene_, [&](const Step& step, const CommandStep& command, int32_t number,
                           const SceneVariables& variables) {
    // The image name: LoadFlakeImage's first argument, SetLayerRegion's second.
    const size_t nameAt = number == CommandLoadFlakeImage ? 0 : number == CommandSetLayerRegion ? 1 : command.args.size();
    // A command that names no image got args.size() as its position and leaves here. So does one
    // with too few arguments: a SetLayerRegion with one argument has nameAt 1 and size 1.
    if (nameAt >= command.args.size()) return;
    // The -1 would only fill a surface argument, and nothing but a text value is used below.
    const FilterArg name = ValueOf(command.args[nameAt], -1, variables);
    if (name.kind != FilterArg::Text) return;
    std::string why;
    if (!LookUpImage(name.text, &why)) {
      Report(step.line, "error: " + why);
      ++missing;
    }
    // Called after each lookup so that a pending note is printed with the line of the command just
    // looked at, not a later one.
    ReportImageNotes(step.line);
  });
  return missing;
}

void ScenePlayer::ReportImageNotes(int line) {
  // The exchange empties the list before the loop runs, so a note is printed once, under the line
  // of whichever step reports first.
  for (const std::string& name : std::exchange(packedRecordNotes_, {}))
    Report(line, "note: the image \"" + name + "\" is read from " + name + ".png, since the archive folder has no " +
                     name + ".alpha: the engine reads only packed image records, so the game will need " + name +
                     ".alpha (snow-pack " + name + ".png makes it)");
}

// A warning carries its own line, which is used instead of that of the step now running. The total
// in warnings_ grows with each one.
void ScenePlayer::ReportWarnings() {
  for (const AccountWarning& warning : account_.TakeWarnings()) {
    ++warnings_;
    Report(warning.line, "warning: " + warning.text);
  }
}

// RunCommand remembers how many messages there were before its call and reads on from that
// position, so this must not run between the two.
void ScenePlayer::ForgetEngineRecords() {
  engine_->Log().Clear();
  engine_->ClearPresents();
  engine_->ClearMessages();
}

void ScenePlayer::Report(int line, const std::string& text) {
  const std::string said = scene_.fileName + ':' + std::to_string(line) + ": " + text + '\n';
  report_ << said;
  reported_ += said;
}

void ScenePlayer::SetEngineVariable(const SetVariableStep& set) {
  if (set.kind == SceneArgKind::NumberVar)
    engine_->SetNumberVar(set.name, set.number);
  else if (set.kind == SceneArgKind::NumberRef)
    engine_->SetNumberRef(set.name, set.number);
  else
    engine_->SetStringVar(set.name, set.text);
}

int32_t ScenePlayer::SurfaceIdFor(const std::string& name, int line) {
  auto it = surfaceIds_.find(name);
  if (it != surfaceIds_.end()) return it->second;
  // The parser lets only made surfaces through; this is a safety net.
  Report(line, "error: no surface named '" + name + "'");
  // Callers must test for a negative id: the drawing steps then draw nothing, and AddArg makes
  // RunCommand drop the whole command.
  return -1;
}

// An empty name means the engine's current screen surface, which a SwitchScreenStep may have
// changed since the scene began.
int32_t ScenePlayer::DrawTarget(const std::string& surface, int line) {
  return surface.empty() ? engineScreenId_ : SurfaceIdFor(surface, line);
}

// Picks the action by the type the step's body holds; a type with no branch here has no effect.
// Pictures are fetched with at(), which throws for an unknown file, so they must be in images_
// before the step runs.
void ScenePlayer::RunStep(const Step& step) {
  vengine::Engine& engine = *engine_;
  if (const auto* command = std::get_if<CommandStep>(&step.body)) {
    RunCommand(step, *command);
  } else if (const auto* set = std::get_if<SetVariableStep>(&step.body)) {
    // The engine's copy serves arguments passed by variable name, while variables_ serves ValueOf,
    // which feeds the account. Both must change together, or the account would judge a command by
    // other values than the filter got.
    SetEngineVariable(*set);
    variables_.Set(*set);
    variableSets_.push_back(*set);
  } else if (const auto* background = std::get_if<BackgroundStep>(&step.body)) {
    // One picture of the screen's size, black where the PNG does not reach,
    // drawn at the origin of the engine's screen surface: a single drawing
    // and a single drawing hook, as an engine would clear its screen.
    const vengine::Surface* target = engine.FindSurface(engineScreenId_);
    if (target == nullptr) return;
    const vengine::RgbImage& image = images_.byFile.at(background->file);
    vengine::RgbImage canvas = vengine::SolidImage(scene_.screenWidth, scene_.screenHeight, vengine::Rgb{});
    // Only the part both pictures have is copied. An 800 x 600 picture on a 640 x 480 screen gives
    // 480 rows of 640 columns, the rest being cut off at the right and bottom.
    const int32_t rows = std::min(image.height, canvas.height);
    const int32_t columns = std::min(image.width, canvas.width);
    // Copied row by row because the two widths may differ: with those sizes a row starts every
    // 2400 bytes in the picture and every 1920 in the canvas, at 3 bytes a pixel.
    for (int32_t y = 0; y < rows; ++y)
      std::copy_n(&image.rgb[static_cast<size_t>(y) * image.width * 3], static_cast<size_t>(columns) * 3,
                  &canvas.rgb[static_cast<size_t>(y) * canvas.width * 3]);
    Draw(engineScreenId_, target->originX, target->originY, canvas.width, canvas.height, step.line,
         [&] { engine.DrawImage(engineScreenId_, target->originX, target->originY, canvas); });
  } else if (const auto* draw = std::get_if<DrawImageStep>(&step.body)) {
    const int32_t id = DrawTarget(draw->surface, step.line);
    const vengine::RgbImage& image = images_.byFile.at(draw->file);
    if (id >= 0)
      Draw(id, draw->x, draw->y, image.width, image.height, step.line,
           [&] { engine.DrawImage(id, draw->x, draw->y, image); });
  } else if (const auto* fill = std::get_if<FillRectStep>(&step.body)) {
    const int32_t id = DrawTarget(fill->surface, step.line);
    if (id >= 0)
      Draw(id, fill->x, fill->y, fill->width, fill->height, step.line, [&] {
        engine.DrawFilledRect(id, fill->x, fill->y, fill->width, fill->height,
                              vengine::Rgb{fill->red, fill->green, fill->blue});
      });
  } else if (const auto* make = std::get_if<CreateSurfaceStep>(&step.body)) {
    const int32_t id = engine.CreateSurface(make->width, make->height, make->originX, make->originY);
    if (id < 0)
      Report(step.line, "error: the engine refused a surface of " + std::to_string(make->width) + " x " +
                            std::to_string(make->height));
    else
      surfaceIds_[make->name] = id;
    // The record of painted pixels has to know the surface before the first drawing on it, since
    // Draw marks and queries it by this id.
    if (id >= 0) painted_.AddSurface(id, make->width, make->height);
  } else if (const auto* show = std::get_if<SwitchScreenStep>(&step.body)) {
    const int32_t id = SurfaceIdFor(show->surface, step.line);
    // The id moves only when the engine accepted the switch. From then on backgrounds and drawings
    // without a surface name go to the new screen.
    if (id >= 0 && engine.SwitchScreen(id, show->x, show->y)) engineScreenId_ = id;
  }
}

void ScenePlayer::Draw(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int line,
                       const std::function<void()>& draw) {
  const vengine::Surface* surface = engine_->FindSurface(id);
  // Without the surface the draw callback is not called at all, and nothing is marked.
  if (surface == nullptr) return;
  const vengine::PixelRect drawn = vengine::ClipToSurface(*surface, x, y, width, height);
  // Marked before the gaps are looked for, so that the pixels of this very drawing do not count as
  // undrawn.
  painted_.MarkDrawn(id, drawn);
  draw();
  // The filter copies a drawing of the mirror only while the snow runs, and
  // only in the copying modes (bit 1 clear).
  if (!binding_.bound || id != binding_.id || (binding_.mode & kMirrorMarkOnly) != 0 || !account_.Running() ||
      account_.Paused() || drawn.width <= 0 || drawn.height <= 0)
    return;
  // The widened rectangle is tested, not the drawn one: whole blocks can take in columns beside
  // the drawing that nothing has painted.
  const vengine::PixelRect copy = WidenedToBlocks(drawn);
  const std::vector<ColumnRun> gaps = painted_.UndrawnColumns(id, copy, binding_.originX, binding_.originY,
                                                              scene_.screenWidth, scene_.screenHeight);
  if (gaps.empty()) return;
  account_.WarnOnce("mirror gap " + std::to_string(line), line,
                   "the mirror is copied in whole 8-pixel blocks: this drawing (" + std::to_string(drawn.x) + ", " +
                       std::to_string(drawn.y) + ", " + std::to_string(drawn.width) + " x " +
                       std::to_string(drawn.height) + ") goes onto the screen as columns " +
                       std::to_string(copy.x) + " to " + std::to_string(int64_t{copy.x} + copy.width - 1) +
                       ", and the mirror's columns " + DescribeColumns(gaps) +
                       " there hold pixels the scene never drew, which show as they are (black in a new surface); "
                       "draw what the screen shows into the mirror around it first, for example the background");
  ReportWarnings();
}

void ScenePlayer::FollowMirrorBinding(const std::vector<FilterArg>& args, int32_t result) {
  // Every BindMirrorSurface unbinds first; only one with an id and a mode
  // that the filter accepted binds again.
  binding_.bound = false;
  // A refused call, or one without both an id and a mode, leaves the mirror unbound.
  if (result != FILTER_OK || args.size() < 2) return;
  const vengine::Surface* surface = engine_->FindSurface(args[0].number);
  // The origin is copied at binding time and is 0, 0 when the engine has no surface of that id.
  // Draw uses this copy when it looks for gaps.
  binding_ = MirrorBinding{true, args[0].number, args[1].number, surface ? surface->originX : 0,
                           surface ? surface->originY : 0};
}

// Variables are passed on by name, for the engine to resolve, where ValueOf gives their values.
// False means the argument could not be built, and the command must not be sent.
bool ScenePlayer::AddArg(vengine::ArgList* list, const SceneArg& arg, int line) {
  switch (arg.kind) {
    case SceneArgKind::Number:
      list->Num(arg.number);
      return true;
    case SceneArgKind::Text:
      list->Str(arg.text);
      return true;
    case SceneArgKind::NumberVar:
      list->NumVar(arg.text);
      return true;
    case SceneArgKind::NumberRef:
      list->NumRef(arg.text);
      return true;
    case SceneArgKind::StringVar:
      list->StrVar(arg.text);
      return true;
    case SceneArgKind::SurfaceId: {
      // The id is looked up when the command runs, as surfaces get theirs only when their step has
      // run; the engine then sees a plain number.
      const int32_t id = SurfaceIdFor(arg.text, line);
      if (id < 0) return false;
      list->Num(id);
      return true;
    }
  }
  return false;
}

// Builds the arguments twice: list is what the engine passes to the filter, args holds the
// resolved values for the account and the mirror binding. The call comes first, because both of
// those need its result.
void ScenePlayer::RunCommand(const Step& step, const CommandStep& command) {
  vengine::ArgList list;
  if (!AddArg(&list, command.command, step.line)) return;
  for (const SceneArg& arg : command.args)
    if (!AddArg(&list, arg, step.line)) return;
  // Looks in surfaceIds_ directly, since AddArg has already reported and stopped at an unknown
  // name. The -1 is left for arguments that are no surface, which do not use it.
  auto valueOf = [&](const SceneArg& arg) {
    const auto id = arg.kind == SceneArgKind::SurfaceId ? surfaceIds_.find(arg.text) : surfaceIds_.end();
    return ValueOf(arg, id == surfaceIds_.end() ? -1 : id->second, variables_);
  };
  const int32_t number = valueOf(command.command).number;
  std::vector<FilterArg> args;
  for (const SceneArg& arg : command.args) args.push_back(valueOf(arg));
  // The number may come from a variable, so the name is taken from the number; a number the table
  // does not know keeps the name in the scene.
  const FilterCommandInfo* info = FilterCommandByNumber(number);
  const std::string name = info != nullptr ? std::string(info->name) : command.name;

  // Marks where this call's messages begin, so that those of earlier commands are not repeated
  // below.
  const size_t messagesBefore = engine_->Messages().size();
  const bool wasRunning = account_.Running();
  const int32_t result = engine_->Call(module_.Exports().filterFunc, list);
  if (number == CommandBindMirrorSurface) FollowMirrorBinding(args, result);
  // Stopping a running snow unbinds the mirror.
  if (number == CommandStopSnow && wasRunning) binding_.bound = false;
  // The account hears of refused commands too, and its answer becomes the explanation in a
  // FILTER_ERROR message.
  const std::string reason = account_.Command(number, args, step.line, result == FILTER_OK);
  const std::vector<std::string>& messages = engine_->Messages();
  const bool engineNotes = setup_.echoEngineMessages || (result != FILTER_OK && number == CommandStartSnow);
  if (result == FILTER_OK) {
    if (setup_.echoEngineMessages) Report(step.line, "note: " + name + " returned FILTER_OK");
  } else {
    const std::string error =
        result == FILTER_ERROR ? name + " returned FILTER_ERROR (65534): " + reason
                               : name + " returned " + std::to_string(result) + ", which is neither FILTER_OK nor FILTER_ERROR";
    // The count is tested before it goes up, so only the first error finds 0 and is kept; later
    // ones just add to the count.
    if (commandErrors_++ == 0) firstCommandError_ = "line " + std::to_string(step.line) + ": " + error;
    Report(step.line, "error: " + error);
  }
  if (engineNotes)
    for (size_t i = messagesBefore; i < messages.size(); ++i) Report(step.line, "note: engine: " + messages[i]);
  ReportImageNotes(step.line);
  ReportWarnings();
}

}  // namespace preview
