// What the module's files share: the scene that plays (snow_web.cpp) and
// its tuning model (snow_web_tuning.cpp), for the panel's outlines,
// presets and readouts, which have files of their own.
#ifndef SNOW_WEB_SNOW_WEB_PARTS_H
#define SNOW_WEB_SNOW_WEB_PARTS_H

#include <string>

#include "tools/preview/play/scene_replay.h"
#include "tools/preview/tuning/scene_tuning.h"

namespace snow_web {

// The replay of the open scene; null when none plays.
const preview::SceneReplay* PlayingReplay();
// The frame on display; null before the first one.
const preview::ReplayFrame* ShownFrame();
// The tuning model of the open scene; null when it does not parse.
preview::SceneTuning* OpenTuning();
// Makes text the answer snow_web_tuning_answer() hands the page (an
// edit's reason), and returns it.
const char* TuningAnswer(std::string text);

}  // namespace snow_web

#endif
