// The tuning model of a scene as the page's panel reads it: one JSON text
// with the scene's settings by line and layer, each value's kind, number,
// range, whether it can be written back and whether it differs from the
// text last saved, and the model's undo, redo and modified state. The page
// and the native reference program (tuning_reference.cpp) both write it,
// so the browser test can hold the page's panel to the native model.
#ifndef SNOW_WEB_TUNING_JSON_H
#define SNOW_WEB_TUNING_JSON_H

#include <string>

#include "tools/preview/tuning/scene_tuning.h"

namespace snow_web {

std::string DescribeTuning(const preview::SceneTuning& tuning);

}  // namespace snow_web

#endif
