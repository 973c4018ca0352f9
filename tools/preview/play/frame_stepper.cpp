#include "tools/preview/play/frame_stepper.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "tools/preview/play/display_picture.h"

namespace preview {

namespace {

int64_t FramesOf(const WaitStep& wait) { return WaitInFrames(wait, kFrameIntervalMs); }

// A drawing hook or a resume runs the next frame at once, instead of a
// partial redraw, when the frame is due within the time that the last frame
// took. Steps run right after a frame of cost C, so that happens once twice
// C plus the steps' own time comes near the frame interval; past this bound
// the run may not give the same frames every time, and says so. On a driven
// clock no time passes during a frame or a step, so there is no such risk.
constexpr double kEarlyFrameRiskMs = 30;

}  // namespace

void FrameStepper::Begin() { waitLeft_ = RunStepsToNextFrame(); }

// Runs steps until a wait that lasts at least one frame, or the end.
int64_t FrameStepper::RunStepsToNextFrame() {
  const int firstLine = player_.NextLine();
  const auto start = PacerClock::now();
  int64_t frames = 0;
  while (!player_.Finished()) {
    const auto wait = player_.RunToNextWait();
    if (wait && FramesOf(*wait) > 0) {
      frames = FramesOf(*wait);
      break;
    }
  }
  NoteStepsRan(player_.Engine(), &stats_);
  const double tookMs = std::chrono::duration<double, std::milli>(PacerClock::now() - start).count();
  if (!player_.ClockDriven() && stats_.sawFrame && 2 * stats_.lastCostMs + tookMs > kEarlyFrameRiskMs)
    log_ << player_.GetScene().fileName << ':' << firstLine << ": note: the steps from here took "
         << static_cast<int>(tookMs) << " ms after a frame that took " << static_cast<int>(stats_.lastCostMs)
         << " ms; a drawing may have run a frame early, so headless runs may not give the same frames every "
         << "time\n";
  return frames;
}

// On a driven clock: moves time on a millisecond at a time, firing the
// timers at each, until the filter runs a frame. A frame comes within one
// frame interval of the last while the snow runs; none comes while it is
// paused or stopped, and then no time passes, as in a real-time run.
// When the module tells when its next frame is due, time moves to just
// before then in one go: the timer calls in between would only have read
// the clock, so the frame runs at the same time of the clock as it would
// a millisecond at a time, and the frames after it are the same.
bool FrameStepper::FireUntilFrameOnDrivenClock() {
  constexpr int32_t kGiveUpMs = 2 * kFrameIntervalMs;
  vengine::Engine& engine = player_.Engine();
  if (engine.TimerCount() == 0) return false;
  if (FireTimersOnce(engine, &stats_)) return true;
  if (SnowLooksPaused(engine, stats_)) return false;
  int32_t passed = 0;
  if (const std::optional<uint32_t> wait = player_.MsToNextTimerFrame()) {
    // The milliseconds in which no timer call runs a frame.
    const int32_t idle = static_cast<int32_t>(std::min<uint32_t>(*wait, kGiveUpMs + 1)) - 1;
    if (idle > 0) {
      player_.AdvanceClock(static_cast<uint32_t>(idle));
      passed = idle;
    }
  }
  for (int32_t ms = passed + 1; ms <= kGiveUpMs; ++ms) {
    player_.AdvanceClock(1);
    if (engine.TimerCount() == 0) return false;
    if (FireTimersOnce(engine, &stats_)) return true;
  }
  return false;
}

void FrameStepper::RunFrame(bool last, vengine::RgbImage* picture, int* nextLine) {
  RunOneFrame(false, last, picture, nextLine);
}

void FrameStepper::RunUnseenFrame() {
  // The last frame of a wait draws: the steps after it may read or change
  // the overlay and the screen surface. Once the scene's last step has run
  // no step follows any frame, so every frame is in the middle of one
  // endless wait.
  RunOneFrame(waitLeft_ > 1 || player_.Finished(), false, nullptr, nullptr);
}

void FrameStepper::RunOneFrame(bool inMidWait, bool last, vengine::RgbImage* picture, int* nextLine) {
  player_.Engine().SetDisplayUpdates(!inMidWait);
  if (player_.MoveFlakesOnly(inMidWait)) ++framesMovingOnly_;
  player_.ForgetEngineRecords();
  // The player reads the engine's records during steps only; the calls of
  // a frame (a Random call for every flake that fades or respawns) would be
  // formatted for nobody.
  vengine::CallLog& calls = player_.Engine().Log();
  calls.SetRecording(false);
  if (player_.ClockDriven())
    FireUntilFrameOnDrivenClock();
  else
    FireUntilFrame(player_.Engine(), &stats_);
  calls.SetRecording(true);
  ++framesRun_;
  if (picture != nullptr) *picture = SurfaceToRgb(player_.Engine().Display());
  if (nextLine != nullptr) *nextLine = player_.NextLine();
  // The steps after this frame run at once, long before the next frame is
  // due, and only then are the files written: a drawing hook or a resume
  // that found a frame nearly due would run it early, and the run would
  // not give the same frames every time.
  if (waitLeft_ > 0) --waitLeft_;
  if (waitLeft_ == 0 && !last) waitLeft_ = RunStepsToNextFrame();
}

void FrameStepper::Finish() {
  if (waitLeft_ == 0) RunStepsToNextFrame();
}

}  // namespace preview
