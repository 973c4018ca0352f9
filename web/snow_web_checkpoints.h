// The checkpoints of the page's replays: the previewer's ReplayCheckpoints
// with the live window's policy, one store for the scene that is open, so
// that a jump back, a scrub backwards and an edit of a line the replay has
// passed start from the latest checkpoint before the frame instead of line 1.
#ifndef SNOW_WEB_SNOW_WEB_CHECKPOINTS_H
#define SNOW_WEB_SNOW_WEB_CHECKPOINTS_H

#include <memory>

#include "tools/preview/play/replay_checkpoints.h"

namespace snow_web {

// The store the replays of web/snow_web.cpp keep checkpoints in. Opening a
// scene (another one, or the same one read again from disk) clears it: the
// files under the same text may differ, and a checkpoint serves any scene
// whose steps so far stand on the same lines.
const std::shared_ptr<preview::ReplayCheckpoints>& PageCheckpoints();

}  // namespace snow_web

#endif
