// The page's checkpoint store and what the page (and its tests) can read of
// it: how many there are, at which frames, and their bytes.
#include "web/snow_web_checkpoints.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

namespace snow_web {

// The window's policy, its budget included (a checkpoint every 1000 frames,
// 256 MiB in all): a tab holds that as a window does (docs/decisions.md).
const std::shared_ptr<preview::ReplayCheckpoints>& PageCheckpoints() {
  static const auto checkpoints = std::make_shared<preview::ReplayCheckpoints>(preview::CheckpointPolicy{});
  return checkpoints;
}

}  // namespace snow_web

extern "C" {

// The frames of the checkpoints kept, in order, and how many:
// snow_web_checkpoint_count() entries of snow_web_checkpoint_frames().
EMSCRIPTEN_KEEPALIVE const double* snow_web_checkpoint_frames() {
  static std::vector<double> frames;
  const std::vector<int64_t> kept = snow_web::PageCheckpoints()->Frames();
  frames.assign(kept.begin(), kept.end());
  return frames.data();
}
EMSCRIPTEN_KEEPALIVE int snow_web_checkpoint_count() { return static_cast<int>(snow_web::PageCheckpoints()->Count()); }
// The bytes they hold (PlayerState::Bytes), as the budget counts them.
EMSCRIPTEN_KEEPALIVE double snow_web_checkpoint_bytes() {
  return static_cast<double>(snow_web::PageCheckpoints()->Bytes());
}

}  // extern "C"
