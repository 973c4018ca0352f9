// The frames of a headless run, one at a time: the order in which steps
// run and timers fire that makes a run give the same frames every time.
//
// The steps between two waits run at once, right after a frame; each
// output frame while the snow runs is one frame of the filter (the
// engine's timers are fired until it has presented one); while no snow
// runs, or while it is paused, an output frame is the display as it stands.
// Headless runs and replays both go through here, so that a replay's frame
// N is the headless run's frame N.
#ifndef SNOW_PREVIEW_PLAY_FRAME_STEPPER_H
#define SNOW_PREVIEW_PLAY_FRAME_STEPPER_H

#include <cstdint>
#include <ostream>

#include "engine/surface_drawing.h"
#include "tools/preview/play/frame_pacer.h"
#include "tools/preview/play/scene_player.h"

namespace preview {

class FrameStepper {
 public:
  // log gets the notes on timing (real-time runs only).
  FrameStepper(ScenePlayer& player, std::ostream& log) : player_(player), log_(log) {}

  // Runs the steps up to the first wait that lasts a frame.
  void Begin();
  // Runs one output frame. picture (may be null) gets the display as the
  // frame left it, and nextLine (may be null) the scene line that ran next
  // then, both taken before the steps after the frame run. Those steps run
  // when the frame ends a wait, unless last is set (the run ends here).
  void RunFrame(bool last, vengine::RgbImage* picture, int* nextLine);
  // Runs an output frame whose picture nobody takes, before the frames
  // wanted. When more frames of the same wait follow it, so that no step
  // runs before the next frame (so also after the scene's last step), the
  // filter only moves the flakes in it
  // (ScenePlayer::MoveFlakesOnly): what it leaves makes the frames after it
  // the same as if it had drawn, and it costs a fraction of a drawn one.
  // Nor does its present reach the engine's display: a frame in the middle
  // of a wait presents the whole overlay if the snow runs, and so does the
  // frame after it, before anything else is presented; if the snow does
  // not run, nothing is presented. Every other frame updates the display,
  // so that it is at all times outside the middle of a wait what it would
  // have been (Engine::DisplayCurrent).
  void RunUnseenFrame();
  // Unseen frames that only moved the flakes, so far.
  int64_t FramesMovingOnly() const { return framesMovingOnly_; }
  // At the end of a run: the steps that take no time after the last frame
  // (a StopSnow at the end) still run, so that their results are reported.
  void Finish();

  int64_t FramesRun() const { return framesRun_; }
  // Frames left of the wait under way (0: its steps run next).
  int64_t WaitLeft() const { return waitLeft_; }
  const FrameStats& Stats() const { return stats_; }

  // Where the stepper is, kept with a player's state (PlayerState) so that
  // a stepper of another player goes on from there.
  struct Position {
    int64_t waitLeft = 0;
    int64_t framesRun = 0;
    int64_t framesMovingOnly = 0;
    FrameStats stats;
  };
  Position Where() const { return Position{waitLeft_, framesRun_, framesMovingOnly_, stats_}; }
  // In place of Begin, for a player that took a saved state.
  void GoOnFrom(const Position& position) {
    waitLeft_ = position.waitLeft;
    framesRun_ = position.framesRun;
    framesMovingOnly_ = position.framesMovingOnly;
    stats_ = position.stats;
  }

 private:
  int64_t RunStepsToNextFrame();
  bool FireUntilFrameOnDrivenClock();
  void RunOneFrame(bool inMidWait, bool last, vengine::RgbImage* picture, int* nextLine);

  ScenePlayer& player_;
  std::ostream& log_;
  FrameStats stats_;
  int64_t waitLeft_ = 0;
  int64_t framesRun_ = 0;
  int64_t framesMovingOnly_ = 0;
};

}  // namespace preview

#endif
