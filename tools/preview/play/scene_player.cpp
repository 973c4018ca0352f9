/*
 * Plays a scene's steps against an engine and a loaded filter module. Start loads the module,
 * builds the engine and its screen, and creates the filter last; RunToNextWait then runs steps up
 * to each wait and reports the scene's end once. SaveState and RestoreState carry a player's
 * progress over to another player that has started but run no step. The driven clock and the count
 * of live filters belong to the process, not to a player, which is why Start refuses while another
 * player's filter lives.
 */
#include "tools/preview/play/scene_player.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <utility>

#include "engine/alpha_codec.h"
#include "engine/image_record.h"
#include "engine/png_images.h"
#include "snow/filter_timing.h"
#include "snow/native_clock.h"
#include "snow/native_flake_counts.h"
#include "tools/preview/scene/filter_commands.h"
#include "tools/preview/play/png_record_cache.h"

namespace preview {

namespace fs = std::filesystem;

// The override wins as given. Otherwise a relative folder counts from the scene file's own folder:
// scenes/a.txt naming "art" gives scenes/art, and naming none gives scenes. A scene file name
// without a folder gives "." or the named folder unchanged.
std::string ResolveArchiveFolder(const Scene& scene, const std::string& override) {
  if (!override.empty()) return override;
  const fs::path sceneFolder = fs::path(scene.fileName).parent_path();
  if (scene.archiveFolder.empty()) return sceneFolder.empty() ? std::string(".") : sceneFolder.string();
  const fs::path folder(scene.archiveFolder);
  if (folder.is_absolute() || sceneFolder.empty()) return folder.string();
  return (sceneFolder / folder).string();
}

namespace {

// If the absolute path cannot be found, the message shows the folder as it was given.
std::string AbsoluteForMessages(const std::string& folder) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  return ec ? folder : absolute.lexically_normal().string();
}

// The clock that a driven filter reads. One filter runs in a process at a
// time, so one clock serves. It starts well clear of 0, which the filter
// uses for "the first frame is due at once".
constexpr uint32_t kDrivenClockStartMs = 100'000;
std::atomic<uint32_t> gDrivenClockMs{kDrivenClockStartMs};
uint32_t DrivenClockMs() { return gDrivenClockMs.load(); }

}  // namespace

// Each file is decoded once however many steps draw it, so an error carries the line of the first
// use met. On an error, images keeps what was loaded before it.
std::optional<SceneError> LoadDrawnImages(const Scene& scene, const std::string& archiveFolder,
                                          DrawnImages* images) {
  images->folder = archiveFolder;
  for (const SceneImageUse& use : ImagesDrawnBy(scene)) {
    if (images->byFile.count(use.file) != 0) continue;
    const fs::path path = fs::path(archiveFolder) / use.file;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
      return SceneError{scene.fileName, use.line, 0,
                        "no image file \"" + use.file + "\" in the archive folder " +
                            AbsoluteForMessages(archiveFolder)};
    std::string why;
    const auto png = vengine::ReadPngFile(path.string(), &why);
    if (!png) return SceneError{scene.fileName, use.line, 0, why};
    images->byFile[use.file] = vengine::RgbFromPng(*png);
  }
  return std::nullopt;
}

// The account's callback holds a shared pointer to a player pointer, not this itself, because the
// account is copied into saved states and from there into other players. RestoreState redirects
// the copy by changing the pointer behind it. accountLookup_ has to be initialized before
// account_, whose callback copies it.
ScenePlayer::ScenePlayer(Scene scene, DrawnImages images, PlaySetup setup, std::ostream& report)
    : scene_(std::move(scene)),
      images_(std::move(images)),
      setup_(std::move(setup)),
      report_(report),
      variables_(scene_),
      accountLookup_(std::make_shared<ScenePlayer*>(this)),
      account_(scene_.screenWidth, scene_.screenHeight,
               [lookup = accountLookup_](const std::string& name, std::string* why) {
                 return (*lookup)->LookUpImage(name, why);
               }) {
  lookArchive_.AddFolder(setup_.archiveFolder);
  AddCachedPngImages(lookArchive_);
}

// Both outcomes are remembered by name, so a name is loaded once and a file that changes later is
// not seen by this player. A failure is stored as an empty image with its reason in lookFailures_,
// and repeated calls give the same reason again.
std::optional<ArchiveImage> ScenePlayer::LookUpImage(const std::string& name, std::string* why) {
  auto known = looked_.find(name);
  if (known == looked_.end()) {
    std::string reason;
    std::optional<ArchiveImage> image;
    const uint8_t* record = lookArchive_.Load(name.c_str(), &reason);
    if (record != nullptr) {
      const vengine::LiveRecord* live = lookArchive_.FindLive(record);
      const auto header = vengine::ReadRecordHeader(record, live->size);
      const auto alpha = vengine::DecodeAlphaRecord(record, live->size, &reason);
      if (header && alpha) {
        image = ArchiveImage{header->width, header->height,
                             std::all_of(alpha->begin(), alpha->end(), [](uint8_t a) { return a == 0; })};
      } else {
        reason = "the image \"" + name + "\" is not a sound image record: " + reason;
      }
      lookArchive_.Release(record);
      // The image loaded although the folder has no .alpha file of that name; the cache above
      // makes this note appear once per name.
      std::error_code ec;
      if (image && !fs::exists(fs::path(setup_.archiveFolder) / (name + ".alpha"), ec))
        packedRecordNotes_.push_back(name);
    } else if (reason.rfind("no image named", 0) == 0) {
      reason = "the archive folder " + AbsoluteForMessages(setup_.archiveFolder) + " has no image named \"" + name +
               "\" (looked for " + name + ".alpha and " + name + ".png)";
    }
    known = looked_.emplace(name, image).first;
    lookFailures_[name] = reason;
  }
  if (!known->second) *why = lookFailures_[name];
  return known->second;
}

namespace {

// Filters created and not yet deleted in this process. The filter keeps
// its state in globals of the module (and the driven clock is one for the
// process), so a second filter would take over the first one's state and
// leak what it holds.
std::atomic<int> gLiveFilters{0};

}  // namespace

ScenePlayer::~ScenePlayer() {
  // The filter is deleted while the engine and the module are both still
  // there; then the module goes, then the engine.
  if (created_) {
    module_.Exports().deleteFilter();
    --gLiveFilters;
  }
  // This needs the module's export, so it comes before Unload. Another handle may keep the module
  // loaded, and it would otherwise go on holding this player's clock setting.
  if (clockDriven_) DriveClock(nullptr);
  module_.Unload();
}

// Every failure returns before created_ is set, so the destructor of a player that did not start
// deletes no filter and leaves the count alone.
bool ScenePlayer::Start(std::string* error) {
  if (gLiveFilters.load() > 0) {
    *error = "another scene is playing through the filter in this process, which holds one filter at a time; "
             "that player must go first";
    return false;
  }
  if (!module_.Load(setup_.modulePath, error)) return false;
  engine_ = std::make_unique<vengine::Engine>(scene_.screenWidth, scene_.screenHeight, setup_.seed);
  engine_->Images().AddFolder(setup_.archiveFolder);
  AddCachedPngImages(engine_->Images());

  engineScreenId_ = engine_->CreateSurface(scene_.screenWidth, scene_.screenHeight);
  if (engineScreenId_ < 0 || !engine_->SwitchScreen(engineScreenId_, 0, 0)) {
    *error = "the engine could not make its screen surface";
    return false;
  }
  surfaceIds_[kScreenSurfaceName] = engineScreenId_;
  painted_.AddSurface(engineScreenId_, scene_.screenWidth, scene_.screenHeight);
  for (const auto& [name, value] : {std::pair{kScreenWidthVariable, scene_.screenWidth},
                                    std::pair{kScreenHeightVariable, scene_.screenHeight}}) {
    engine_->SetNumberVar(name, value);
  }
  // The clock is reset and installed before createFilter, so that the filter does not start on
  // real time or on the time an earlier player reached. clockDriven_ stays false when the module
  // has no such export.
  if (setup_.driveClock) {
    gDrivenClockMs.store(kDrivenClockStartMs);
    clockDriven_ = DriveClock(&DrivenClockMs);
  }
  // Exports looked up this way are null when the module lacks them, and the methods that use them
  // test for that first.
  countFlakes_ =
      reinterpret_cast<SnowCountLayerFlakesFn>(module_.FindOptionalExport(kSnowCountLayerFlakesExport));
  setFrameDrawing_ =
      reinterpret_cast<SnowSetFrameDrawingFn>(module_.FindOptionalExport(kSnowSetFrameDrawingExport));
  nextFrameDue_ = reinterpret_cast<SnowNextFrameDueFn>(module_.FindOptionalExport(kSnowNextFrameDueExport));
  if (setup_.filterSnapshots) {
    saveFilter_ =
        reinterpret_cast<SnowSaveFilterStateFn>(module_.FindOptionalExport(kSnowSaveFilterStateExport));
    restoreFilter_ =
        reinterpret_cast<SnowRestoreFilterStateFn>(module_.FindOptionalExport(kSnowRestoreFilterStateExport));
  }
  // The module may stay loaded from one player to the next (another handle
  // holds it), and with it what an earlier player set.
  MoveFlakesOnly(false);
  engine_->SetDrawHook(module_.Exports().hookDrawDC);
  module_.Exports().createFilter(engine_.get());
  created_ = true;
  ++gLiveFilters;
  return true;
}

bool ScenePlayer::DriveClock(SnowClockFn clock) {
  const auto drive = reinterpret_cast<SnowDriveClockFn>(module_.FindOptionalExport(kSnowDriveClockExport));
  if (drive == nullptr) return false;
  drive(clock);
  return true;
}

// A nonzero result from the export means failure here, unlike nextFrameDue_, where 0 means that no
// frame is due.
std::optional<ScenePlayer::FlakeStates> ScenePlayer::LayerFlakeStates(int32_t layer) const {
  if (!created_ || countFlakes_ == nullptr) return std::nullopt;
  FlakeStates states;
  if (countFlakes_(static_cast<uint32_t>(layer), &states.falling, &states.waiting) != 0) return std::nullopt;
  return states;
}

// Returns whether the coming frames really will only move flakes: a module without the export
// draws regardless, and FrameStepper then does not count the frame as a moving-only one.
bool ScenePlayer::MoveFlakesOnly(bool movesOnly) {
  if (setFrameDrawing_ == nullptr) return false;
  setFrameDrawing_(movesOnly ? 1 : 0);
  return movesOnly;
}

void ScenePlayer::AdvanceClock(uint32_t ms) { gDrivenClockMs.fetch_add(ms); }

uint32_t ScenePlayer::ClockNowMs() const { return gDrivenClockMs.load(); }

// An empty result means the time is unknown, and FrameStepper then tries each millisecond;
// kNoTimerFrame means the module has no frame due. With the clock at 100000 and a frame due at
// 100010 the result is 10, so the stepper skips 9 ms and fires on the tenth.
std::optional<uint32_t> ScenePlayer::MsToNextTimerFrame() const {
  if (nextFrameDue_ == nullptr || !clockDriven_ || !created_ || setup_.clockInMillisecondSteps) return std::nullopt;
  uint32_t due = 0;
  if (nextFrameDue_(&due) == 0) return kNoTimerFrame;
  // As the filter compares them: unsigned, without wrapping.
  const uint32_t now = gDrivenClockMs.load();
  return now >= due ? 0 : due - now;
}

// Counts the large buffers and not the maps, lists or account. ReplayCheckpoints holds this figure
// against its budget, so a large new field in the state has to be added here.
size_t PlayerState::Bytes() const {
  return sizeof(*this) + filter.size() + reported.size() + engine.surfaces.PixelBytes() + engine.display.bits.size();
}

// The filter is asked for its size with a null buffer first, and must then write exactly that many
// bytes. After a false return the state may be partly filled and is not to be restored.
bool ScenePlayer::SaveState(PlayerState* state) const {
  if (!CanKeepState() || !created_) return false;
  const uint64_t size = saveFilter_(nullptr, 0);
  if (size == 0) return false;
  state->filter.resize(static_cast<size_t>(size));
  if (saveFilter_(state->filter.data(), size) != size) return false;
  state->engine = engine_->Snapshot();
  state->clockMs = gDrivenClockMs.load();
  state->nextStep = nextStep_;
  state->endReported = endReported_;
  state->commandErrors = commandErrors_;
  state->warnings = warnings_;
  state->reported = reported_;
  state->variableSets = variableSets_;
  state->variables = variables_;
  state->surfaceIds = surfaceIds_;
  state->engineScreenId = engineScreenId_;
  state->looked = looked_;
  state->lookFailures = lookFailures_;
  state->packedRecordNotes = packedRecordNotes_;
  state->account = account_;
  state->accountLookup = accountLookup_;
  state->painted = painted_;
  state->binding = binding_;
  return true;
}

// Needs a started player that has run no step. Only the step count is checked against the scene;
// that the steps already run read the same in both scenes is up to the caller.
bool ScenePlayer::RestoreState(const PlayerState& state) {
  if (!CanKeepState() || !created_ || nextStep_ != 0 || state.nextStep > scene_.steps.size()) return false;
  // In the order the filter's snapshot asks for: the filter is made, then
  // the engine is as it was (ids, pixels, timer, Random), then the clock,
  // then the filter itself.
  engine_->Restore(state.engine);
  for (const SetVariableStep& set : state.variableSets) SetEngineVariable(set);
  gDrivenClockMs.store(state.clockMs);
  // A refusal here comes after the engine and the clock have changed, so the player is no longer
  // as Start left it.
  if (restoreFilter_(state.filter.data(), state.filter.size()) != 0) return false;
  nextStep_ = state.nextStep;
  endReported_ = state.endReported;
  commandErrors_ = state.commandErrors;
  warnings_ = state.warnings;
  reported_ = state.reported;
  variableSets_ = state.variableSets;
  variables_ = state.variables;
  surfaceIds_ = state.surfaceIds;
  engineScreenId_ = state.engineScreenId;
  looked_ = state.looked;
  lookFailures_ = state.lookFailures;
  packedRecordNotes_ = state.packedRecordNotes;
  account_ = *state.account;
  // The restored account calls through the state's pointer, not the one made in the constructor.
  // Redirecting it affects every holder of that pointer at once.
  accountLookup_ = state.accountLookup;
  *accountLookup_ = this;
  painted_ = state.painted;
  binding_ = state.binding;
  // Repeats the report of the steps that were skipped, so the output reads as if the scene had
  // played from its first line.
  report_ << reported_;
  return true;
}

bool ScenePlayer::ContinueWith(Scene scene, DrawnImages images, int firstChangedLine) {
  if (nextStep_ == 0 || endReported_ || scene.steps.size() < nextStep_) return false;
  if (scene_.steps[nextStep_ - 1].line >= firstChangedLine) return false;
  scene_ = std::move(scene);
  images_ = std::move(images);
  return true;
}

int ScenePlayer::NextLine() const { return Finished() ? 0 : scene_.steps[nextStep_].line; }

// Waits shorter than a frame are returned too, and FrameStepper loops past them. The step index
// moves on before the step runs, so NextLine already names the following step when a wait is
// returned.
std::optional<WaitStep> ScenePlayer::RunToNextWait() {
  while (!Finished()) {
    const Step& step = scene_.steps[nextStep_++];
    if (const auto* wait = std::get_if<WaitStep>(&step.body)) {
      account_.Waited(WaitInFrames(*wait, kFrameIntervalMs));
      // A scene that ends in a wait has said all it will: what the end
      // shows is known before the wait plays.
      if (Finished()) ReportSceneEnd();
      return *wait;
    }
    RunStep(step);
  }
  ReportSceneEnd();
  return std::nullopt;
}

// A scene ending in a wait gets here twice, before that wait plays and on the next call; the flag
// makes the second do nothing.
void ScenePlayer::ReportSceneEnd() {
  if (endReported_) return;
  endReported_ = true;
  account_.SceneEnded(scene_.steps.empty() ? 0 : scene_.steps.back().line);
  ReportWarnings();
}

}  // namespace preview
