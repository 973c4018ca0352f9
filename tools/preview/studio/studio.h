// The studio: a scene played at the frame asked for and tuned while it
// plays, with no window of its own. A shell (the SDL window, or any other)
// shows what the studio shows, hands it the keys and the panel's edits, and
// calls Advance from its loop.
//
// The studio plays the frames a headless run would give, one every 42 ms
// of real time: the filter's clock is driven by the previewer, so frame N
// is the same picture however it is reached. That is what lets it jump to
// any frame, or show a changed value at the frame on display: the scene is
// played again from line 1 up to that frame (a replay). A long replay runs
// in slices within deadlines, so that the shell stays live during it.
#ifndef SNOW_PREVIEW_STUDIO_STUDIO_H
#define SNOW_PREVIEW_STUDIO_STUDIO_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/preview/output/export_settings.h"
#include "tools/preview/play/scene_replay.h"
#include "tools/preview/studio/key_table.h"
#include "tools/preview/studio/studio_notices.h"
#include "tools/preview/tuning/file_watch.h"
#include "tools/preview/tuning/image_choices.h"
#include "tools/preview/tuning/picture_outlines.h"
#include "tools/preview/tuning/scene_presets.h"
#include "tools/preview/tuning/scene_tuning.h"
#include "tools/preview/tuning/unsaved_copy.h"

namespace preview {

struct StudioOptions {
  std::string scenePath;
  std::string screenshotFolder = ".";
  std::string presetsFolder;  // the recipes offered as presets (empty: none)
  // The size and frame rate of the loop's exports (their files are the
  // studio's to name, beside the screenshots).
  ExportSettings exports;
};

// The frames the timeline plays over and over, both in (1-based).
struct LoopRange {
  int64_t first = 1;
  int64_t last = 1;
  bool set = false;  // false: no loop; first and last span the scene
};

// The playing speeds, slowest first; kNormalSpeed is 1x.
constexpr double kPlaySpeeds[] = {0.25, 0.5, 1, 2, 4};
constexpr int kNormalSpeed = 2;

// How a scene is played: the module, the archive folder and seed for it,
// and its drawn pictures read. False with the error (a picture cannot be
// read).
using PlaySetupMaker = std::function<bool(const Scene& scene, PlaySetup* setup, std::string* error)>;

// How Open went.
enum class StudioOpening {
  Playing,
  SceneFault,  // the file cannot be read, is no scene, or a picture cannot be read
  PlayFault,   // the module cannot play it
};

// What changed that a shell shows, since it last asked (TakeChanges).
struct StudioChanges {
  bool shown = false;     // the frame on display, the status or the fault
  bool timeline = false;  // paused, resumed or moved by hand
  bool reloaded = false;  // the scene was read again from disk
};

// A replay's progress, for a readout.
struct ReplayReadout {
  double lastReplayMs = 0;    // how long the last replay to the frame shown took
  int64_t replayingTo = 0;    // the frame a replay under way goes to (0: none)
  int64_t replayedSoFar = 0;  // and the frames it has played so far,
  double replayingForMs = 0;  // in this long
};

class RangeExport;
class ReplayCheckpoints;

class Studio {
 public:
  using Clock = SceneReplay::Clock;

  Studio(StudioOptions options, PlaySetupMaker makeSetup, std::ostream& log);
  ~Studio();
  Studio(const Studio&) = delete;
  Studio& operator=(const Studio&) = delete;

  // Reads the scene file, plays it from line 1 to frame (0 and 1: the
  // first) and reads the presets. Says on the log why it cannot.
  StudioOpening Open(int64_t frame);
  // Whether a scene plays: false once neither an edit nor the scene before
  // it could be played again.
  bool Playing() const { return replay_ != nullptr || export_ != nullptr; }

  // Frames are due from now on, one every frame interval.
  void StartClock(Clock::time_point now);
  // For the shell's loop: takes in a change on disk, goes on with a replay
  // under way for a slice of time, or plays the next frame when it is due.
  // A replay that an edit or a jump started since the last call has had
  // its first slice then, so this call leaves it be: one slice between two
  // calls, and a turn of the shell's loop holds at most one.
  void Advance(Clock::time_point now);

  // Carries out a key's command. For the shell's own commands (the panel,
  // quitting, the window's shot) it returns false, having done its part:
  // before a window shot, the replay under way is finished.
  bool Carry(StudioCommand command);

  // An edit of the panel or of an outline dragged. amendsLast: a drag goes
  // on, and the edit takes the place of the drag's last one (one step to
  // undo); a drag's value waits for a young replay under way.
  void Edit(const std::vector<TuningChange>& changes, bool amendsLast);
  // The mouse was let go: the next edit is a new one.
  void EndDrag() { lastEditWasDrag_ = false; }
  // Shows the frame, forward by playing on, back by a replay.
  void GoToFrame(int64_t frame);
  void TogglePause();
  void Save() { SaveWith(false); }
  // Saves a file whose owner may not write it too, as the author asked
  // after a refusal.
  void SaveAnyway() { SaveWith(true); }
  // Whether the last save was refused because the file is read-only, so
  // that saving anyway can be offered.
  bool SaveRefusedAsReadOnly() const { return saveRefusedAsReadOnly_; }
  void Undo();
  void Redo();
  // Puts a value back to its number in the saved text, as one edit.
  void PutBack(size_t value);
  void ApplyPresetFile(const std::string& path);
  // Groups and layers added and taken out (scene_structure.h), each one
  // edit; the status says what changed or why not (studio_structure.cpp).
  void AddGroup(int layer);
  void RemoveGroup(int groupLine);
  void AddLayer();
  void RemoveLayer(int layer);
  // The group's slot loads image, one of the archive folder's; or a usual
  // flake, made into the archive folder first.
  void ChangeSlotImage(int groupLine, const std::string& image);
  void ChangeSlotToFlake(int groupLine, const FlakeChoice& flake);
  // The background line's file becomes the PNG at path, copied into the
  // archive folder when it is not there.
  void SwapBackground(int line, const std::string& path);
  // The archive folder's images, and the PNGs of the scene's folder and the
  // screenshot folder, to choose from.
  std::vector<std::string> ArchiveImages() const;
  std::vector<std::string> BackgroundPictures() const;
  const std::string& ArchiveFolder() const { return setup_.archiveFolder; }
  // Reads the scene file again at the frame on display.
  void Reload() { LoadFromDisk(ShownFrame()); }
  // What is shown from now on (a screenshot) is the frame asked for.
  void FinishReplay();
  // A shot of the engine's picture, and of the shell as drawn.
  void WritePictureShot();
  void WriteWindowShot(const vengine::RgbImage& pixels);
  // A note for the status line (an outline that cannot be written back).
  void Note(const std::string& text) { SetStatus(text, true); }

  // The end of a run that the author did not choose (a stop signal; why
  // says which): unsaved changes are written whole to NAME.scene.unsaved
  // beside the scene, never over it, and the log says where. False when
  // there were changes that could not be written (the log says why).
  bool KeepUnsavedChanges(const std::string& why);
  // The author quits without saving: the changes go, and so does the copy
  // they were taken back from.
  void DiscardUnsavedChanges();
  // The copy of unsaved changes that Open found beside the scene, until
  // the author decides on it; Open says on the log that it is there.
  const std::optional<UnsavedCopy>& OfferedCopy() const { return offeredCopy_; }
  // Takes the copy's changes back into the panel as unsaved changes (one
  // step to undo), when they were made on the scene as it is; the copy
  // stays until they are saved or discarded. False with the status saying
  // why.
  bool RestoreUnsavedCopy();
  // Removes the copy.
  void DiscardUnsavedCopy();
  // Leaves the copy for a later start.
  void KeepUnsavedCopyForLater() { offeredCopy_.reset(); }

  const SceneTuning& Tuning() const { return *tuning_; }
  const Scene& PlayingScene() const { return replay_ != nullptr ? replay_->PlayingScene() : *exportingScene_; }
  const ReplayFrame& Shown() const { return shown_; }
  // The frame on display, or the one a replay under way goes to.
  int64_t ShownFrame() const { return replayTarget_ ? *replayTarget_ : shown_.frame; }
  int64_t SceneLength() const;
  ReplayReadout Replaying() const;
  bool Paused() const { return paused_; }
  // The loop: set from the frame on display (SetLoopIn, SetLoopOut: the
  // other end moves when it would cross), cleared, and played over and
  // over while the timeline plays.
  void SetLoopIn();
  void SetLoopOut();
  void ClearLoop();
  LoopRange Loop() const;
  // Faster or slower by one of kPlaySpeeds, or one picked.
  void ChangeSpeed(int by) { SetSpeed(speed_ + by); }
  void SetSpeed(int index);
  double Speed() const { return kPlaySpeeds[speed_]; }
  // Writes the loop (the whole scene when none is set) to a GIF or a
  // video named as the screenshots are ("NAME-export-0001.gif"), on a
  // thread of its own: the picture on display stays and the shell goes on
  // drawing; the timeline, edits and reloads wait until it is over, and
  // then the frame on display plays again.
  void ExportLoop(bool asVideo);
  bool Exporting() const { return export_ != nullptr; }
  // Errors and warnings of the scene as it plays, for the picture.
  std::vector<StudioNotice> Notices() const;
  // Whether the panel's changes differ from the file as last read or saved.
  bool HasUnsavedChanges() const { return tuning_->Modified(); }
  std::string FileName() const;
  const std::string& Status() const { return status_; }
  bool StatusIsError() const { return statusIsError_; }
  // The fault of the last edit on disk that could not be played (empty:
  // none), while the scene before it plays on.
  const std::string& Fault() const { return fault_; }
  const std::vector<PresetFile>& Presets() const { return presets_; }
  // The size of each layer's mask as the scene has placed it so far.
  std::vector<OutlineRect> MaskSizes() const;
  // "snow-preview: NAME (changed) | frame N | frame cost X ms | next line L".
  std::string TitleText() const;
  // Where the scene is at the frame on display (play/scene_replay.h).
  std::string SceneProgressText() const;
  // The counts of the scene as last played: every replay plays its
  // commands again, so they are not added up.
  int CommandErrors() const { return shown_.commandErrors; }
  int Warnings() const { return shown_.warnings; }

  StudioChanges TakeChanges();

 private:
  // The model of the text read (nullopt: unread, error says why) and how it
  // plays; nullopt with the error when it is no scene or a picture cannot
  // be read.
  std::optional<SceneTuning> ModelOf(std::optional<std::string> text, PlaySetup* setup, std::string* error);
  bool LoadFromDisk(int64_t frame);
  bool Adopt(SceneTuning model, const PlaySetup& setup, int64_t frame);
  bool PlayScene(Scene scene, const PlaySetup& setup, int64_t frame, std::ostream& report);
  bool StartReplay(Scene scene, const PlaySetup& setup, int64_t frame, std::ostream& report,
                   std::string* error);
  void ReplayTo(int64_t frame, Clock::time_point begun = Clock::now());
  void GoOnReplaying(Clock::time_point deadline);
  void PlayEdited();
  void StepTo(int64_t frame);
  void OnFilesChanged();
  void SaveWith(bool evenIfReadOnly);
  bool CarryEditsOntoDisk();
  // Takes text as one edit and plays it; said goes to the status. Files
  // placed for it are removed again when it is refused.
  void TakeEditedText(std::string text, const std::string& said, const std::vector<std::string>& placed);
  void WriteShot(const std::string& suffix, const vengine::RgbImage& picture);
  void SetStatus(const std::string& text, bool isError);
  void ShowFault(const std::string& text);
  void FinishExport();
  void PlayFrames(Clock::time_point now);
  std::chrono::duration<double, std::milli> FrameInterval() const;

  const StudioOptions options_;
  const PlaySetupMaker makeSetup_;
  std::ostream& log_;
  // Replays of a scene already played (a jump on the timeline) say nothing
  // new: their reports go nowhere.
  std::ostream quiet_;

  std::optional<SceneTuning> tuning_;  // the scene as edited
  std::string playingText_;            // the text of the scene that plays
  PlaySetup setup_;                    // and how it plays
  std::unique_ptr<SceneReplay> replay_;
  // What the replays start from: checkpoints of the scene as it plays.
  std::shared_ptr<ReplayCheckpoints> checkpoints_;
  // The drawn pictures the last replay read, for the next one of the same
  // files; dropped when the files may have changed (Adopt).
  std::shared_ptr<const DrawnImages> images_;
  ReplayFrame shown_;
  double lastReplayMs_ = 0;
  std::optional<int64_t> replayTarget_;  // the frame a replay under way goes to
  Clock::time_point replayStarted_{};
  bool sliceSinceAdvance_ = false;  // a replay's first slice ran since the last Advance
  Clock::time_point nextFrameAt_{};
  bool paused_ = false;
  bool lastEditWasDrag_ = false;
  bool editWaiting_ = false;  // the model holds a drag's value not played yet
  FileWatch watch_;
  std::vector<PresetFile> presets_;
  std::string status_;
  bool statusIsError_ = false;
  std::string fault_;
  StudioChanges changes_;
  bool saveRefusedAsReadOnly_ = false;
  std::optional<UnsavedCopy> offeredCopy_;
  std::string restoredCopyPath_;  // the copy the changes in the panel came from
  std::optional<int64_t> loopIn_, loopOut_;
  int speed_ = kNormalSpeed;  // index into kPlaySpeeds
  std::unique_ptr<RangeExport> export_;
  // While an export holds the filter: the scene that played, its mask sizes.
  std::optional<Scene> exportingScene_;
  std::vector<OutlineRect> exportingMasks_;
  Clock::time_point exportStarted_{};
};

}  // namespace preview

#endif
