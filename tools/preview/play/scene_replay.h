// Playing a scene from line 1 up to a given frame as fast as the computer
// goes, to show a changed value at the same moment of the scene.
//
// A replay plays the scene as a headless run does (the filter's clock
// driven by the player, the same seed), so frame N of a replay is frame N
// of a headless run of the same scene, byte for byte. Frames before the
// one wanted are run but not copied out; those in the middle of a wait only
// move the flakes and leave the engine's display alone
// (FrameStepper::RunUnseenFrame), which changes nothing of the frames
// after them.
//
// With checkpoints in the setup (PlaySetup::checkpoints) a replay keeps one
// at the frames they are due and starts from the latest one before the
// frame it is for: the same frames, readouts and reports, since a
// checkpoint is the player's whole state and the reports so far come with
// it. A module without the filter's snapshot entries plays from line 1.
//
// The filter is one instance per process: a replay's player holds the
// module, so only one player (replay or other) may exist at a time. Drop
// the old one before starting the next.
#ifndef SNOW_PREVIEW_PLAY_SCENE_REPLAY_H
#define SNOW_PREVIEW_PLAY_SCENE_REPLAY_H

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "engine/surface_drawing.h"
#include "snow/filter_limits.h"
#include "tools/preview/play/frame_stepper.h"
#include "tools/preview/play/scene_player.h"

namespace preview {

// One output frame and what a panel shows beside it.
struct ReplayFrame {
  int64_t frame = 0;         // 1 for the first output frame, as frame-0001.png
  int nextLine = 0;          // the scene line that runs next (0: the scene is done)
  double frameCostMs = 0;    // the filter's last frame (timer call), on this computer
  uint64_t filterFrames = 0; // frames the filter has run
  std::array<int64_t, kLayerCount> layerFlakes{};  // flakes of each layer, as the filter holds them
  std::array<bool, kLayerCount> layerShown{};
  // How many of each layer's flakes are inside its clip at a time, on
  // average, as the check reckons it (-1: no flakes or no clip).
  std::array<int64_t, kLayerCount> layerInsideClip{};
  // Of those flakes, how many fall and how many wait for their first frame;
  // known only from a module that counts them (the native one).
  bool flakeStatesKnown = false;
  std::array<uint32_t, kLayerCount> layerFalling{};
  std::array<uint32_t, kLayerCount> layerWaiting{};
  int commandErrors = 0;     // so far in the scene
  std::string firstCommandError;  // the first of them (ScenePlayer::FirstCommandError)
  int warnings = 0;
  std::string reported;      // the scene's report so far (ScenePlayer::Reported)
  vengine::RgbImage picture; // what the engine shows
};

// Where the scene is at the frame shown, for a readout: "next line L",
// "last wait, N frames to go" (every line has run, the last wait has not
// ended), or "scene done"; sceneLength is the frames its waits add up to.
std::string SceneProgressText(const ReplayFrame& shown, int64_t sceneLength);

// How far AdvanceWithin got.
enum class ReplayProgress {
  Reached,    // the frame is on display and shown is filled
  OutOfTime,  // the deadline came first; call again to go on
  Refused,    // the frame lies behind (or is 0)
};

class SceneReplay {
 public:
  using Clock = std::chrono::steady_clock;

  // Builds a player for the scene on a driven clock and runs its steps up
  // to the first wait, or, for a replay towards a later frame, takes the
  // latest checkpoint before that frame that serves the scene. Null with
  // the reason when the module cannot be loaded, takes no driven clock, or
  // a drawn picture cannot be read.
  static std::unique_ptr<SceneReplay> Start(Scene scene, const PlaySetup& setup, std::ostream& report,
                                            std::string* error, int64_t towardsFrame = 0);
  ~SceneReplay();
  SceneReplay(const SceneReplay&) = delete;
  SceneReplay& operator=(const SceneReplay&) = delete;

  // Output frames run so far.
  int64_t Frame() const { return frames_->FramesRun(); }
  // Runs frames until Frame() is frame, and fills shown with the last of
  // them (shown may be null). False when frame is below Frame() (a replay
  // only goes forward; start a new one to go back) or is 0, and when frame
  // is Frame() but that frame was run without being asked for (its
  // picture is gone: steps after it may have drawn since).
  bool AdvanceTo(int64_t frame, ReplayFrame* shown) {
    return AdvanceWithin(frame, Clock::time_point::max(), shown) == ReplayProgress::Reached;
  }
  // The same, but gives up for now at the deadline, so that a window stays
  // responsive during a long replay (and can drop it for a newer one).
  ReplayProgress AdvanceWithin(int64_t frame, Clock::time_point deadline, ReplayFrame* shown);
  // One more frame.
  bool NextFrame(ReplayFrame* shown) { return AdvanceTo(Frame() + 1, shown); }

  // Goes on from here with an edited scene whose text differs from the
  // played one only from firstChangedLine on (FirstChangedLine), when no
  // step on or after that line has run yet: then the frames so far are
  // those of the edited scene too, and no replay from the start is needed.
  // False, with nothing changed, otherwise (or when a picture the edited
  // scene draws cannot be read, with the reason in why).
  bool ContinueWith(Scene scene, int firstChangedLine, std::string* why);

  ScenePlayer& Player() { return *player_; }
  const ScenePlayer& Player() const { return *player_; }
  // The scene that plays (the edited one after ContinueWith).
  const Scene& PlayingScene() const { return player_->GetScene(); }
  // Frames before the ones wanted in which the filter only moved the
  // flakes, since the last start.
  int64_t FramesMovingOnly() const { return frames_->FramesMovingOnly(); }
  // The drawn pictures it plays with, for the next replay of the same files
  // (PlaySetup::images).
  std::shared_ptr<const DrawnImages> Images() const { return setup_.images; }
  // The checkpoint's frame it started from (0: line 1).
  int64_t StartedFrom() const { return startedFrom_; }

 private:
  SceneReplay(const PlaySetup& setup, std::ostream& report);
  bool Begin(Scene scene, std::string* error, int64_t towardsFrame);
  bool MakePlayer(Scene scene, std::string* error);
  // Takes the latest checkpoint before the frame if it serves the scene.
  enum class Resumed { Yes, NotTried, Refused };
  Resumed ResumeFromCheckpoint(int64_t towardsFrame);
  void KeepCheckpointIfDue();
  void Fill(ReplayFrame* shown, vengine::RgbImage picture, int nextLine) const;

  PlaySetup setup_;
  std::ostream& report_;
  std::unique_ptr<ScenePlayer> player_;
  std::unique_ptr<FrameStepper> frames_;
  std::optional<ReplayFrame> kept_;  // the last frame given, while it is the current one
  int64_t startedFrom_ = 0;
};

// Plays the scene from line 1 to frame (1 or more) and gives that frame.
std::optional<ReplayFrame> ReplayToFrame(const Scene& scene, const PlaySetup& setup, int64_t frame,
                                         std::ostream& report, std::string* error);

}  // namespace preview

#endif
