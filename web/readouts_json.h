// What the page's panel shows beside the frame, as the window's panel
// shows it: the frame, where the scene is, the filter's cost of the frame,
// the failed commands and warnings so far, and each layer's flakes (how
// many, shown or not, inside its clip, falling and waiting), as one JSON
// text. The module writes it for the frame on display and the native
// reference program (tuning_reference.cpp) for the same frame of a native
// replay, so the browser test holds the page's numbers to the native ones.
#ifndef SNOW_WEB_READOUTS_JSON_H
#define SNOW_WEB_READOUTS_JSON_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/preview/play/scene_replay.h"
#include "tools/preview/tuning/picture_outlines.h"

namespace snow_web {

std::string DescribeReadouts(const preview::ReplayFrame& shown, int64_t sceneLength);

// The size of each layer's mask as the replay's scene has placed it so far
// (0 by 0: none), for the outlines of the regions.
std::vector<preview::OutlineRect> MaskSizesOf(const preview::SceneReplay& replay);

}  // namespace snow_web

#endif
