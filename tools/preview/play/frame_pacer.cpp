#include "tools/preview/play/frame_pacer.h"

#include <algorithm>
#include <thread>

namespace preview {

namespace {

// How long past the due time of the next frame the pacer keeps trying
// before it takes the snow as paused. The filter's clock and ours are the
// same monotonic clock, read in whole milliseconds there.
constexpr auto kPauseMargin = std::chrono::milliseconds(20);

double Milliseconds(PacerClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

void NotePresents(const vengine::Engine& engine, FrameStats* stats) {
  if (!engine.Presents().empty()) stats->lastPresentedSurface = engine.Presents().back().surfaceId;
}

void NoteStepsRan(const vengine::Engine& engine, FrameStats* stats) {
  if (engine.Presents().empty()) return;
  stats->lastOtherPresent = PacerClock::now();
  NotePresents(engine, stats);
}

bool SnowLooksPaused(const vengine::Engine& engine, const FrameStats& stats) {
  if (engine.TimerCount() == 0) return false;
  const vengine::Surface* shown = engine.FindSurface(engine.ShownSurface());
  return shown != nullptr && !shown->fromAllocSurfaceId && stats.lastPresentedSurface == engine.ShownSurface();
}

bool FireTimersOnce(vengine::Engine& engine, FrameStats* stats) {
  const size_t presentsBefore = engine.Presents().size();
  const auto start = PacerClock::now();
  engine.FireTimers();
  const auto end = PacerClock::now();
  if (engine.Presents().size() == presentsBefore) return false;
  NotePresents(engine, stats);
  const double cost = Milliseconds(end - start);
  stats->lastCostMs = cost;
  stats->averageCostMs = stats->frames == 0 ? cost : stats->averageCostMs * 0.9 + cost * 0.1;
  stats->maxCostMs = std::max(stats->maxCostMs, cost);
  stats->frames += 1;
  stats->sawFrame = true;
  stats->lastFrameEnd = end;
  return true;
}

bool FireUntilFrame(vengine::Engine& engine, FrameStats* stats) {
  if (engine.TimerCount() == 0) return false;
  if (FireTimersOnce(engine, stats)) return true;
  // Paused: the timer calls do nothing until a resume, so there is nothing
  // to wait for. Not waiting also keeps a resume soon after the last frame,
  // so that it redraws rather than running a frame of its own.
  if (SnowLooksPaused(engine, *stats)) return false;
  const auto slack = std::chrono::duration_cast<PacerClock::duration>(
      std::chrono::duration<double, std::milli>(2 * stats->maxCostMs));
  const auto due = std::max(stats->lastFrameEnd, stats->lastOtherPresent) + std::chrono::milliseconds(kFrameIntervalMs);
  const auto giveUp = std::max(due + slack + kPauseMargin, PacerClock::now() + std::chrono::milliseconds(1));
  while (PacerClock::now() < giveUp) {
    // Sleep up to the due time in one go, then poll each millisecond.
    const auto now = PacerClock::now();
    if (now + std::chrono::milliseconds(2) < due)
      std::this_thread::sleep_until(due - std::chrono::milliseconds(1));
    else
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (engine.TimerCount() == 0) return false;
    if (FireTimersOnce(engine, stats)) return true;
  }
  return false;
}

}  // namespace preview
