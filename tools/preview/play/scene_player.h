// Playing a scene's steps through the emulated engine and the filter module.
//
// The player builds the engine for the scene (screen size, seed, archive
// folder), loads the module by path as the engine loads it, hands it the
// engine, and then runs the steps in order up to each wait. How long a wait
// lasts, and when the engine's timers fire, is up to whoever drives the
// player (the headless run or the live window).
#ifndef SNOW_PREVIEW_PLAY_SCENE_PLAYER_H
#define SNOW_PREVIEW_PLAY_SCENE_PLAYER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/image_archive.h"
#include "engine/module_loader.h"
#include "snow/native_filter_snapshot.h"
#include "snow/native_flake_counts.h"
#include "snow/native_frame_drawing.h"
#include "snow/native_frame_due.h"
#include "tools/preview/check/filter_account.h"
#include "tools/preview/check/painted_pixels.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/scene/scene_walk.h"

namespace preview {

// The archive folder for a scene: the override when given, else the scene's
// own setting taken relative to the scene file's folder, else that folder.
std::string ResolveArchiveFolder(const Scene& scene, const std::string& override);

// The RGB pictures that the scene's background and draw steps use, read
// from the archive folder before anything runs, so that a missing or broken
// file is a scene error and no step waits for a file.
struct DrawnImages {
  std::map<std::string, vengine::RgbImage> byFile;
  std::string folder;  // the archive folder they were read from
};
std::optional<SceneError> LoadDrawnImages(const Scene& scene, const std::string& archiveFolder,
                                          DrawnImages* images);

class ReplayCheckpoints;

// How a scene is played, by a player or a replay: the module, the archive
// folder and seed for it, and how the engine is heard.
struct PlaySetup {
  std::string modulePath;
  std::string archiveFolder;  // where the scene's images are looked up (ResolveArchiveFolder)
  uint32_t seed = kDefaultSeed;
  bool echoEngineMessages = false;
  // Drive the filter's millisecond clock from the player (headless runs),
  // when the module offers it; see ClockDriven. A replay always drives it.
  bool driveClock = false;
  // For a replay: the scene's drawn pictures, when already read (a replay
  // after each change need not decode them again: SceneReplay::Images of
  // the last one); null, or pictures of another folder or without one the
  // scene draws: read from the archive. A player is handed its pictures
  // apart.
  std::shared_ptr<const DrawnImages> images;
  // For a replay: the frames before the one wanted draw, as a headless
  // run's do, instead of only moving the flakes where they can
  // (FrameStepper::RunUnseenFrame); the same pictures, slower. For tests
  // and benchmarks.
  bool drawEveryFrame = false;
  // On a driven clock, time moves a millisecond at a time up to each frame
  // even when the module tells when its next frame is due
  // (ScenePlayer::MsToNextTimerFrame); the same frames at the same times,
  // slower. For tests.
  bool clockInMillisecondSteps = false;
  // Whether the player may save and restore the filter's state through the
  // native module's SnowSaveFilterState and SnowRestoreFilterState (a
  // module without them cannot); false stands for such a module in tests.
  bool filterSnapshots = true;
  // For a replay: the checkpoints its replays keep and start from (null:
  // none; every replay plays from line 1).
  std::shared_ptr<ReplayCheckpoints> checkpoints;
};

class ScenePlayer;

// Everything of a player that its later steps, frames, reports and
// readouts read, kept so that another player of the same scene (or of one
// whose steps so far read the same) goes on from there: the engine with its
// surfaces, timers and Random source, the filter's own state, the driven
// clock, and the player's account of the scene so far.
struct PlayerState {
  vengine::EngineSnapshot engine;
  std::vector<uint8_t> filter;  // SnowSaveFilterState's bytes
  uint32_t clockMs = 0;
  size_t nextStep = 0;
  bool endReported = false;
  int commandErrors = 0;
  int warnings = 0;
  // What the report stream got so far, written again by a player that goes
  // on from here, as a player from line 1 would have written it.
  std::string reported;
  std::vector<SetVariableStep> variableSets;  // the engine's variables, set again in order
  SceneVariables variables{0, 0};
  std::map<std::string, int32_t> surfaceIds;
  int32_t engineScreenId = -1;
  std::map<std::string, std::optional<ArchiveImage>> looked;
  std::map<std::string, std::string> lookFailures;
  std::vector<std::string> packedRecordNotes;
  std::optional<FilterAccount> account;
  std::shared_ptr<ScenePlayer*> accountLookup;  // whose archive the account looks images up in
  PaintedPixels painted;
  struct MirrorBinding {
    bool bound = false;
    int32_t id = 0;
    int32_t mode = 0;
    int32_t originX = 0;
    int32_t originY = 0;
  } binding;

  // The bytes it holds, roughly: its pixels and the filter's state.
  size_t Bytes() const;
};

class ScenePlayer {
 public:
  // The report stream gets one line for every command that fails, with the
  // reason, every warning of the filter mirror, and with verbose set in
  // the setup, every command's answer and the engine's notes.
  ScenePlayer(Scene scene, DrawnImages images, PlaySetup setup, std::ostream& report);
  ~ScenePlayer();
  ScenePlayer(const ScenePlayer&) = delete;
  ScenePlayer& operator=(const ScenePlayer&) = delete;

  // Loads the module and creates the filter. False with the reason.
  bool Start(std::string* error);

  // What --check adds to the parser's checks: every image that a
  // LoadFlakeImage or SetLayerRegion names must be in the archive and be a
  // sound image. Reports each one that is not; returns how many.
  int CheckNamedImages();

  // Runs the steps from the current one up to the next wait, which it
  // returns; nullopt once the last step has run.
  std::optional<WaitStep> RunToNextWait();
  bool Finished() const { return nextStep_ >= scene_.steps.size(); }
  // Goes on with an edited scene whose text differs from this one's only
  // from firstChangedLine on: every step run so far then reads the same in
  // both, so the engine and the filter are where the edited scene would
  // have brought them. False (nothing changes) when a step on or after
  // that line has run, when no step has run, or once the end of the scene
  // was reported.
  bool ContinueWith(Scene scene, DrawnImages images, int firstChangedLine);
  // The line of the step that runs next (0 when finished).
  int NextLine() const;
  // The line of the last step run (0: none yet).
  int LastLineRun() const { return nextStep_ == 0 ? 0 : scene_.steps[nextStep_ - 1].line; }
  bool EndReported() const { return endReported_; }

  // Whether this player can save its state and restore one: the module
  // exports the filter's snapshot entries (and the setup allows them) and
  // the clock is driven.
  bool CanKeepState() const { return saveFilter_ != nullptr && restoreFilter_ != nullptr && clockDriven_; }
  // Saves the whole state; false when the player cannot or the filter has
  // none yet.
  bool SaveState(PlayerState* state) const;
  // Takes the state saved by a player of a scene whose steps up to
  // state.nextStep read as this one's, in a player started and not yet
  // played (Start, no step run), and writes what was reported up to then
  // to the report stream. False when the filter refuses the state; the
  // player is then unusable and must go.
  bool RestoreState(const PlayerState& state);

  vengine::Engine& Engine() { return *engine_; }
  const Scene& GetScene() const { return scene_; }
  // Commands that returned FILTER_ERROR so far.
  int CommandErrors() const { return commandErrors_; }
  // The first of them, "line 12: AddFlakeGroup returned FILTER_ERROR
  // (65534): ..." (empty: none), for a status line that has room for one.
  const std::string& FirstCommandError() const { return firstCommandError_; }
  // Every line of the report so far ("FILE:LINE: error: ..." and
  // "FILE:LINE: warning: ..." among them), one after another.
  const std::string& Reported() const { return reported_; }
  // Warnings given so far: places where the snow cannot be seen.
  int Warnings() const { return warnings_; }
  // Whether the snow's timer is registered (running or paused).
  // The previewer's account of the filter's layers (flakes, shown).
  const FilterAccount& Account() const { return account_; }
  // The falling and waiting flakes of a layer as the filter holds them, from
  // the native module's SnowCountLayerFlakes; nullopt from a module without
  // that entry (the Windows DLL) or for a layer outside 0 to 15.
  struct FlakeStates {
    uint32_t falling = 0;
    uint32_t waiting = 0;
  };
  std::optional<FlakeStates> LayerFlakeStates(int32_t layer) const;
  // Whether the filter's frames from now on only move the flakes, without
  // drawing them, through the native module's SnowSetFrameDrawing (see
  // snow/native_frame_drawing.h for when the frames after them stay the
  // same); false from a module without that entry, whose frames always
  // draw. Frames draw when the player starts.
  bool MoveFlakesOnly(bool movesOnly);
  bool SnowTimerRegistered() const { return engine_ != nullptr && engine_->TimerCount() > 0; }

  // Whether the filter reads the player's clock (a native module driven by
  // a headless run): time then passes only through AdvanceClock.
  bool ClockDriven() const { return clockDriven_; }
  void AdvanceClock(uint32_t ms);
  // On a driven clock: the milliseconds from now until a timer call runs
  // the filter's next frame (0: now), kNoTimerFrame when none will run one
  // (no snow, or paused), from the native module's SnowNextFrameDue;
  // nullopt from a module without that entry, on the filter's own clock and
  // with PlaySetup::clockInMillisecondSteps.
  static constexpr uint32_t kNoTimerFrame = UINT32_MAX;
  std::optional<uint32_t> MsToNextTimerFrame() const;
  // The driven clock's time now (meaningful while ClockDriven).
  uint32_t ClockNowMs() const;

  // Drops what the engine has recorded so far (call log, presents, engine
  // messages); the player only looks at them during a step. Long runs call
  // this between frames so the records do not grow without end.
  void ForgetEngineRecords();

 private:
  // Hands the module a clock (null: its own); false when it takes none.
  bool DriveClock(uint32_t (*clock)());
  void RunStep(const Step& step);
  void SetEngineVariable(const SetVariableStep& set);
  void RunCommand(const Step& step, const CommandStep& command);
  bool AddArg(vengine::ArgList* list, const SceneArg& arg, int line);
  int32_t SurfaceIdFor(const std::string& name, int line);
  int32_t DrawTarget(const std::string& surface, int line);
  void Report(int line, const std::string& text);
  void ReportWarnings();
  // Notes about images that the engine could not load as they stand.
  void ReportImageNotes(int line);
  // Draws into the surface, keeps the drawn pixels and, for a drawing into
  // the bound mirror, warns about the pixels its copy carries undrawn.
  void Draw(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int line,
            const std::function<void()>& draw);
  void FollowMirrorBinding(const std::vector<FilterArg>& args, int32_t result);
  void ReportSceneEnd();
  std::optional<ArchiveImage> LookUpImage(const std::string& name, std::string* why);

  Scene scene_;
  DrawnImages images_;
  PlaySetup setup_;
  std::ostream& report_;
  std::unique_ptr<vengine::Engine> engine_;
  vengine::FilterModule module_;
  bool created_ = false;
  bool clockDriven_ = false;
  SnowCountLayerFlakesFn countFlakes_ = nullptr;  // null: the module has no such entry
  SnowSetFrameDrawingFn setFrameDrawing_ = nullptr;  // likewise
  SnowNextFrameDueFn nextFrameDue_ = nullptr;        // likewise
  SnowSaveFilterStateFn saveFilter_ = nullptr;        // likewise, or not allowed by the setup
  SnowRestoreFilterStateFn restoreFilter_ = nullptr;
  std::map<std::string, int32_t> surfaceIds_;
  int32_t engineScreenId_ = -1;  // the surface the engine holds as its screen
  size_t nextStep_ = 0;
  int commandErrors_ = 0;
  std::string firstCommandError_;
  int warnings_ = 0;
  bool endReported_ = false;
  // The scene's variables as set so far, to read commands as the filter does.
  SceneVariables variables_;
  // The archive once more, for the mirror's look at images.
  vengine::ImageArchive lookArchive_;
  std::map<std::string, std::optional<ArchiveImage>> looked_;
  std::map<std::string, std::string> lookFailures_;
  std::vector<std::string> packedRecordNotes_;  // found since the last report
  std::string reported_;                        // everything Report wrote
  std::vector<SetVariableStep> variableSets_;   // every set step run
  // The account looks images up through this cell, which names the player
  // that plays: an account taken over from a saved state looks them up in
  // the player that took it.
  std::shared_ptr<ScenePlayer*> accountLookup_;
  FilterAccount account_;
  PaintedPixels painted_;
  // The mirror as the filter holds it: bound, with the origin that it had
  // when it was bound.
  using MirrorBinding = PlayerState::MirrorBinding;
  MirrorBinding binding_;
};

}  // namespace preview

#endif
