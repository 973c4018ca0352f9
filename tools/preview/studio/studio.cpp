#include "tools/preview/studio/studio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "snow/filter_timing.h"
#include "tools/preview/output/frame_image.h"
#include "tools/preview/play/replay_checkpoints.h"
#include "tools/preview/play/scene_player.h"
#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/studio/range_export.h"
#include "tools/preview/studio/screenshot_names.h"
#include "tools/preview/tuning/line_merge.h"
#include "tools/preview/tuning/scene_files.h"
#include "tools/preview/tuning/scene_save.h"

namespace preview {

namespace fs = std::filesystem;

namespace {

using Clock = Studio::Clock;

// The frames that page up and page down move by: about a second.
constexpr int64_t kPageFrames = 1000 / kFrameIntervalMs;
// A replay runs in slices of this length between the shell's frames, so
// that the panel and the mouse stay live during a long one; a newer value
// drops the replay still under way for its own.
constexpr auto kReplaySlice = std::chrono::milliseconds(20);
// A drag's next value waits for the replay under way while that replay is
// younger than this: the picture then follows a drag at the pace of the
// replays, where each value dropping the replay of the one before would
// show nothing until the drag rests. An older replay is dropped.
constexpr double kReplayWorthFinishingMs = 500;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Every line the program writes starts with its name, those of a message
// of several lines included ("FILE:LINE: error: ..." and its notes).
std::string Prefixed(const std::string& message) {
  constexpr const char* kPrefix = "snow-preview: ";
  std::string out;
  size_t start = 0;
  while (start < message.size()) {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    const std::string line = message.substr(start, end - start);
    if (!out.empty()) out += '\n';
    out += (line.rfind(kPrefix, 0) == 0 ? "" : kPrefix) + line;
    start = end + 1;
  }
  return out;
}

}  // namespace

Studio::Studio(StudioOptions options, PlaySetupMaker makeSetup, std::ostream& log)
    : options_(std::move(options)),
      makeSetup_(std::move(makeSetup)),
      log_(log),
      quiet_(nullptr),
      checkpoints_(std::make_shared<ReplayCheckpoints>()) {}

Studio::~Studio() = default;

StudioOpening Studio::Open(int64_t frame) {
  std::string text;
  std::string error;
  const std::optional<SceneError> unread = ReadSceneFile(options_.scenePath, &text);
  if (unread) error = FormatSceneError(*unread);
  offeredCopy_ = FindUnsavedCopy(options_.scenePath, unread ? std::nullopt : std::optional<std::string>(text));
  if (offeredCopy_) log_ << "snow-preview: note: " << UnsavedCopyNote(*offeredCopy_) << '\n';
  PlaySetup setup;
  std::optional<SceneTuning> model =
      ModelOf(unread ? std::nullopt : std::optional<std::string>(std::move(text)), &setup, &error);
  if (!model) {
    log_ << Prefixed(error) << '\n';
    return StudioOpening::SceneFault;
  }
  if (!Adopt(std::move(*model), setup, std::max<int64_t>(frame, 1))) return StudioOpening::PlayFault;
  FinishReplay();
  if (!options_.presetsFolder.empty()) presets_ = ListPresets(options_.presetsFolder);
  return StudioOpening::Playing;
}

std::optional<SceneTuning> Studio::ModelOf(std::optional<std::string> text, PlaySetup* setup, std::string* error) {
  if (!text) return std::nullopt;
  SceneError sceneError;
  std::optional<SceneTuning> model = SceneTuning::FromText(std::move(*text), options_.scenePath, &sceneError);
  if (!model) {
    *error = FormatSceneError(sceneError);
    return std::nullopt;
  }
  if (!makeSetup_(model->CurrentScene(), setup, error)) return std::nullopt;
  return model;
}

// On a fault the scene that plays (if any) plays on, and the fault is
// shown and written to the log.
bool Studio::LoadFromDisk(int64_t frame) {
  std::string error;
  PlaySetup setup;
  std::optional<SceneTuning> model = ModelOf(ReadSceneText(options_.scenePath, &error), &setup, &error);
  if (!model) {
    log_ << Prefixed(error) << '\n';
    if (replay_ != nullptr) log_ << "snow-preview: the scene was not reloaded; the old one plays on\n";
    ShowFault(error);
    return false;
  }
  return Adopt(std::move(*model), setup, frame);
}

bool Studio::Adopt(SceneTuning model, const PlaySetup& setup, int64_t frame) {
  // The file's text takes the place of the model's, a drag's value not
  // played yet included.
  editWaiting_ = false;
  const bool first = replay_ == nullptr;
  // The files may have changed under the same text (a drawn picture, an
  // image): what the checkpoints hold may be stale.
  checkpoints_->Clear();
  images_.reset();
  if (!PlayScene(model.CurrentScene(), setup, frame, log_)) return false;
  tuning_ = std::move(model);
  playingText_ = tuning_->Text();
  watch_.Watch(SceneWatchedFiles(tuning_->CurrentScene(), options_.scenePath, setup_.archiveFolder));
  fault_.clear();
  if (!first) {
    log_ << "snow-preview: reloaded " << options_.scenePath << " at frame " << ShownFrame() << '\n';
    SetStatus("reloaded from disk", false);
    changes_.reloaded = true;
  }
  return true;
}

// Plays scene from line 1 to frame in place of the scene that plays now;
// when it cannot be played, the old one is played again at that frame.
bool Studio::PlayScene(Scene scene, const PlaySetup& setup, int64_t frame, std::ostream& report) {
  // One filter per process: the old replay goes before the new one starts,
  // and its scene is kept to go back to.
  std::optional<Scene> old;
  if (replay_ != nullptr) old = replay_->PlayingScene();
  std::string error;
  if (StartReplay(std::move(scene), setup, frame, report, &error)) {
    setup_ = setup;
    return true;
  }
  log_ << Prefixed(error) << '\n';
  ShowFault(error);
  if (old) StartReplay(std::move(*old), setup_, frame, quiet_, &error);
  return false;
}

bool Studio::StartReplay(Scene scene, const PlaySetup& setup, int64_t frame, std::ostream& report,
                         std::string* error) {
  // The replay's first slice counts from here: starting it (the module,
  // the first steps, a checkpoint taken) is part of the window's wait.
  const Clock::time_point begun = Clock::now();
  replay_.reset();
  PlaySetup withCheckpoints = setup;
  withCheckpoints.checkpoints = checkpoints_;
  if (withCheckpoints.images == nullptr) withCheckpoints.images = images_;
  replay_ = SceneReplay::Start(std::move(scene), withCheckpoints, report, error, frame);
  if (replay_ == nullptr) return false;
  images_ = replay_->Images();
  ReplayTo(frame, begun);
  return true;
}

// Asks for frame of the replay that plays; the frame there is stays shown
// until that one is reached. A quick replay is over at once.
void Studio::ReplayTo(int64_t frame, Clock::time_point begun) {
  replayTarget_ = std::max<int64_t>(frame, 1);
  replayStarted_ = begun;
  sliceSinceAdvance_ = true;
  GoOnReplaying(replayStarted_ + kReplaySlice);
}

void Studio::GoOnReplaying(Clock::time_point deadline) {
  ReplayFrame reached;
  const ReplayProgress progress = replay_->AdvanceWithin(*replayTarget_, deadline, &reached);
  if (progress == ReplayProgress::OutOfTime) return;
  if (progress == ReplayProgress::Reached) {
    shown_ = std::move(reached);
    lastReplayMs_ = MsBetween(replayStarted_, Clock::now());
    changes_.shown = true;
  } else {
    log_ << "snow-preview: frame " << *replayTarget_ << " cannot be shown\n";
  }
  replayTarget_.reset();
  nextFrameAt_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(FrameInterval());
  if (editWaiting_) PlayEdited();
}

void Studio::FinishReplay() {
  if (replayTarget_) GoOnReplaying(Clock::time_point::max());
}

void Studio::StartClock(Clock::time_point now) {
  nextFrameAt_ = now + std::chrono::duration_cast<Clock::duration>(FrameInterval());
}

std::chrono::duration<double, std::milli> Studio::FrameInterval() const {
  return std::chrono::duration<double, std::milli>(kFrameIntervalMs / Speed());
}

void Studio::Advance(Clock::time_point now) {
  if (export_ != nullptr) {
    // The file watch waits too: a reload would need the filter.
    if (export_->Done()) FinishExport();
    return;
  }
  if (watch_.Poll()) OnFilesChanged();
  if (replay_ == nullptr) return;
  const bool sliceRan = std::exchange(sliceSinceAdvance_, false);
  if (replayTarget_) {
    if (!sliceRan) GoOnReplaying(now + kReplaySlice);
  } else if (!paused_ && now >= nextFrameAt_) {
    PlayFrames(now);
  }
}

// The next frame, or the loop's first after its last.
void Studio::PlayFrames(Clock::time_point now) {
  const auto interval = std::chrono::duration_cast<Clock::duration>(FrameInterval());
  nextFrameAt_ += interval;
  // A frame that took longer than the interval does not make the next
  // ones hurry to catch up.
  if (now - nextFrameAt_ > interval) nextFrameAt_ = now + interval;
  const LoopRange loop = Loop();
  if (loop.set && (shown_.frame >= loop.last || shown_.frame < loop.first)) {
    GoToFrame(loop.first);
    return;
  }
  replay_->NextFrame(&shown_);
  changes_.shown = true;
}

std::vector<StudioNotice> Studio::Notices() const {
  return CollectNotices(fault_, statusIsError_ ? status_ : "", shown_.reported);
}

void Studio::GoToFrame(int64_t frame) {
  if (export_ != nullptr) return;
  frame = std::max<int64_t>(frame, 1);
  if (frame > replay_->Frame())
    ReplayTo(frame);
  else if (frame != ShownFrame())
    PlayScene(replay_->PlayingScene(), setup_, frame, quiet_);
}

// The model's scene, played at the frame on display.
// An edit on a line the scene has not reached yet leaves the frames so
// far as they are: the replay goes on with the edited scene.
void Studio::PlayEdited() {
  editWaiting_ = false;
  const int firstChanged = FirstChangedLine(playingText_, tuning_->Text());
  checkpoints_->SceneEdited(firstChanged);
  std::string why;
  if (!(firstChanged > 0 && replay_->ContinueWith(tuning_->CurrentScene(), firstChanged, &why)) &&
      !PlayScene(tuning_->CurrentScene(), setup_, ShownFrame(), log_))
    return;
  playingText_ = tuning_->Text();
}

void Studio::Edit(const std::vector<TuningChange>& changes, bool amendsLast) {
  if (export_ != nullptr) {
    SetStatus("not changed: an export is under way", true);
    return;
  }
  // The steps of one drag are one edit: each takes the last one's place.
  const bool amended = amendsLast && lastEditWasDrag_ && tuning_->Undo();
  std::string why;
  if (!tuning_->Set(changes, &why)) {
    if (amended) tuning_->Redo();
    SetStatus(why, true);
    return;
  }
  lastEditWasDrag_ = true;
  SetStatus("", false);
  if (amendsLast && replayTarget_ && MsBetween(replayStarted_, Clock::now()) < kReplayWorthFinishingMs) {
    editWaiting_ = true;
    return;
  }
  PlayEdited();
}

void Studio::Undo() {
  if (export_ != nullptr) return;
  lastEditWasDrag_ = false;
  if (tuning_->Undo()) PlayEdited();
}

void Studio::Redo() {
  if (export_ != nullptr) return;
  lastEditWasDrag_ = false;
  if (tuning_->Redo()) PlayEdited();
}

void Studio::PutBack(size_t value) {
  if (export_ != nullptr) return;
  lastEditWasDrag_ = false;
  std::string why;
  if (!tuning_->PutBack(value, &why)) {
    SetStatus(why, true);
    return;
  }
  SetStatus("", false);
  PlayEdited();
}

void Studio::ApplyPresetFile(const std::string& path) {
  if (export_ != nullptr) return;
  lastEditWasDrag_ = false;
  std::string why;
  std::optional<std::string> recipe = ReadSceneText(path, &why);
  // The recipe's images are where its own archive setting says, relative
  // to the recipe; they go where the scene's images are read from.
  PresetImageFolders images;
  images.recipeFolder = [](const Scene& recipeScene) { return ResolveArchiveFolder(recipeScene, ""); };
  images.sceneFolder = setup_.archiveFolder;
  PresetApplied applied;
  if (!recipe || !ApplyPreset(*tuning_, *recipe, path, images, &applied, &why)) {
    SetStatus("preset not applied: " + why, true);
    return;
  }
  for (const std::string& file : applied.copiedFiles)
    log_ << "snow-preview: copied the preset's image to " << file << '\n';
  // The status says how the preset plays: its replay is taken to the end.
  PlayEdited();
  FinishReplay();
  if (shown_.commandErrors > 0)
    SetStatus("preset " + applied.summary + "; " + std::to_string(shown_.commandErrors) +
                  (shown_.commandErrors == 1 ? " command fails" : " commands fail") + ", the first at " +
                  shown_.firstCommandError,
              true);
  else
    SetStatus("preset " + applied.summary + " (undo takes it back)", false);
  watch_.Watch(SceneWatchedFiles(tuning_->CurrentScene(), options_.scenePath, setup_.archiveFolder));
}

// The scene file or one of its images changed on disk.
void Studio::OnFilesChanged() {
  if (tuning_->Modified()) {
    // Reloading would drop the panel's changes, and saving them would
    // drop the file's: the author chooses.
    const std::string note = options_.scenePath + " changed on disk; the panel's changes are kept and not saved "
                             "(saving carries them onto the file where their lines did not change; r reloads the file and drops them)";
    log_ << "snow-preview: " << note << '\n';
    SetStatus(note, true);
    return;
  }
  LoadFromDisk(ShownFrame());
}

void Studio::TogglePause() {
  paused_ = !paused_;
  nextFrameAt_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(FrameInterval());
  changes_.timeline = true;
  changes_.shown = true;
}

// Moves the timeline and stays paused there.
void Studio::StepTo(int64_t frame) {
  paused_ = true;
  changes_.timeline = true;
  GoToFrame(frame);
}

bool Studio::Carry(StudioCommand command) {
  // What plays the scene waits for an export under way.
  const bool needsTheFilter = command != StudioCommand::TogglePause && command != StudioCommand::Save &&
                              command != StudioCommand::WindowShot && command != StudioCommand::TogglePanel &&
                              command != StudioCommand::Quit && command != StudioCommand::Close &&
                              command != StudioCommand::Restore && command != StudioCommand::Discard;
  if (export_ != nullptr && needsTheFilter) {
    SetStatus("an export is under way; the timeline waits for it", true);
    return true;
  }
  switch (command) {
    case StudioCommand::LoopIn: SetLoopIn(); break;
    case StudioCommand::LoopOut: SetLoopOut(); break;
    case StudioCommand::LoopClear: ClearLoop(); break;
    case StudioCommand::Slower: ChangeSpeed(-1); break;
    case StudioCommand::Faster: ChangeSpeed(+1); break;
    case StudioCommand::ExportGif: ExportLoop(false); break;
    case StudioCommand::ExportVideo: ExportLoop(true); break;
    case StudioCommand::TogglePause: TogglePause(); break;
    case StudioCommand::FrameOn: StepTo(ShownFrame() + 1); break;
    case StudioCommand::FrameBack: StepTo(ShownFrame() - 1); break;
    case StudioCommand::FirstFrame: StepTo(1); break;
    case StudioCommand::SecondBack: StepTo(ShownFrame() - kPageFrames); break;
    case StudioCommand::SecondOn: StepTo(ShownFrame() + kPageFrames); break;
    case StudioCommand::Reload: Reload(); break;
    case StudioCommand::PictureShot: WritePictureShot(); break;
    case StudioCommand::Save: Save(); break;
    case StudioCommand::Undo: Undo(); break;
    case StudioCommand::Redo: Redo(); break;
    case StudioCommand::WindowShot:
      FinishReplay();
      return false;
    case StudioCommand::TogglePanel:
    case StudioCommand::Quit:
    case StudioCommand::Close:
    case StudioCommand::Restore:
    case StudioCommand::Discard:
      return false;
  }
  return true;
}

void Studio::WriteWindowShot(const vengine::RgbImage& pixels) { WriteShot("-window", pixels); }

int64_t Studio::SceneLength() const { return SceneLengthInFrames(PlayingScene(), kFrameIntervalMs); }

std::string Studio::FileName() const { return fs::path(options_.scenePath).filename().string(); }

StudioChanges Studio::TakeChanges() { return std::exchange(changes_, StudioChanges{}); }

void Studio::SetStatus(const std::string& text, bool isError) {
  status_ = text;
  statusIsError_ = isError;
  changes_.shown = true;
}

void Studio::ShowFault(const std::string& text) {
  fault_ = text;
  SetStatus(text, true);
}

}  // namespace preview
