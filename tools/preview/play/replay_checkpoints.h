// Checkpoints of a scene's replays, kept in memory: a replay to a frame
// starts from the latest one before it instead of from line 1.
//
// A checkpoint is the whole state of a player after an output frame and
// the steps that followed it (PlayerState), with where its frame stepper
// was. It serves a scene as long as every step it had run reads the same
// there: an edit drops the checkpoints by which a step on or after its
// first changed line had run (the rule of ScenePlayer::ContinueWith).
//
// Which are kept: one every `spacing` output frames (at its multiples), as
// long as all of them together stay within the byte budget; past it the
// oldest frames are thinned first: the checkpoint nearest to the one below
// it goes (frame 0, line 1, counts as one), the lowest frame on a tie, and
// never the one just taken unless it alone is over the budget. So the
// frames near the latest ones played stay densest, and the rest spread out
// by halves.
//
// It keeps the module loaded (its own handle), so that the timer callback
// a checkpoint names stays where it was while the replays' players come
// and go.
#ifndef SNOW_PREVIEW_PLAY_REPLAY_CHECKPOINTS_H
#define SNOW_PREVIEW_PLAY_REPLAY_CHECKPOINTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/module_loader.h"
#include "tools/preview/play/frame_stepper.h"
#include "tools/preview/play/scene_player.h"

namespace preview {

struct ReplayCheckpoint {
  PlayerState player;
  FrameStepper::Position stepper;
  int lastLineRun = 0;  // the line of the last step run by then (0: none)

  int64_t Frame() const { return stepper.framesRun; }
};

struct CheckpointPolicy {
  int64_t spacing = 1000;                  // output frames
  size_t budgetBytes = size_t{256} << 20;  // 256 MiB
};

class ReplayCheckpoints {
 public:
  explicit ReplayCheckpoints(CheckpointPolicy policy = {}) : policy_(policy) {}

  const CheckpointPolicy& Policy() const { return policy_; }
  // Whether a checkpoint after this output frame would be kept.
  bool DueAt(int64_t frame) const;
  // Keeps it, then thins to the budget. Holds the module at modulePath
  // loaded from the first one on.
  void Keep(ReplayCheckpoint checkpoint, const std::string& modulePath);
  // The latest checkpoint before the frame (nullptr: none).
  const ReplayCheckpoint* LatestBefore(int64_t frame) const;
  // The scene's text changed from firstChangedLine on (0: not at all).
  void SceneEdited(int firstChangedLine);
  void Clear() { kept_.clear(); }

  size_t Count() const { return kept_.size(); }
  size_t Bytes() const;
  std::vector<int64_t> Frames() const;

 private:
  void Thin(int64_t justTaken);

  CheckpointPolicy policy_;
  // By frame. Each on the heap: a checkpoint's move may throw (the Random
  // source's queue), so a vector of them copies them, pixels and all, as it
  // grows and at every insert or erase before the end.
  std::vector<std::unique_ptr<ReplayCheckpoint>> kept_;
  vengine::FilterModule module_;
};

}  // namespace preview

#endif
