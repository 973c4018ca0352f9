/*
 * Holds player snapshots in ascending frame order and thins them to a byte budget. DueAt tells
 * which frames are wanted, Keep inserts a snapshot and thins, and LatestBefore finds the one a
 * replay can start from. SceneEdited drops those that an edit made stale.
 */
#include "tools/preview/play/replay_checkpoints.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace preview {

bool ReplayCheckpoints::DueAt(int64_t frame) const {
  if (policy_.spacing <= 0 || frame <= 0 || frame % policy_.spacing != 0) return false;
  return std::none_of(kept_.begin(), kept_.end(), [&](const auto& c) { return c->Frame() == frame; });
}

void ReplayCheckpoints::Keep(ReplayCheckpoint checkpoint, const std::string& modulePath) {
  if (!module_.IsLoaded()) {
    std::string error;
    // Without a handle of its own the checkpoints may outlive the module's
    // place in memory: keep none then.
    if (!module_.Load(modulePath, &error)) return;
  }
  const int64_t frame = checkpoint.Frame();
  // Inserting in frame order is what lets Thin take gaps between neighbours and LatestBefore stop
  // at the last match.
  const auto at = std::lower_bound(kept_.begin(), kept_.end(), frame,
                                   [](const auto& c, int64_t f) { return c->Frame() < f; });
  kept_.insert(at, std::make_unique<ReplayCheckpoint>(std::move(checkpoint)));
  Thin(frame);
}

// With 1000, 2000, 3000 and 4000 just taken, all gaps are 1000 and the strict comparison drops
// 1000. With 2000, 3000, 4000 and 5000 just taken, 3000 goes, the first with a gap of 1000.
void ReplayCheckpoints::Thin(int64_t justTaken) {
  while (!kept_.empty() && Bytes() > policy_.budgetBytes) {
    size_t drop = kept_.size();
    int64_t smallestGap = INT64_MAX;
    for (size_t i = 0; i < kept_.size(); ++i) {
      if (kept_[i]->Frame() == justTaken && kept_.size() > 1) continue;
      const int64_t gap = kept_[i]->Frame() - (i == 0 ? 0 : kept_[i - 1]->Frame());
      if (gap < smallestGap) {
        smallestGap = gap;
        drop = i;
      }
    }
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(drop));
  }
}

// The pointer is good only until that checkpoint is thinned, cleared or dropped by an edit.
const ReplayCheckpoint* ReplayCheckpoints::LatestBefore(int64_t frame) const {
  const ReplayCheckpoint* latest = nullptr;
  for (const auto& c : kept_)
    if (c->Frame() < frame) latest = c.get();
  return latest;
}

void ReplayCheckpoints::SceneEdited(int firstChangedLine) {
  if (firstChangedLine <= 0) return;
  // A checkpoint whose scene had ended reported the end of the old text.
  kept_.erase(std::remove_if(kept_.begin(), kept_.end(),
                             [&](const auto& c) {
                               return c->player.endReported || c->lastLineRun >= firstChangedLine;
                             }),
              kept_.end());
}

size_t ReplayCheckpoints::Bytes() const {
  size_t bytes = 0;
  for (const auto& c : kept_) bytes += c->player.Bytes();
  return bytes;
}

std::vector<int64_t> ReplayCheckpoints::Frames() const {
  std::vector<int64_t> frames;
  for (const auto& c : kept_) frames.push_back(c->Frame());
  return frames;
}

}  // namespace preview
