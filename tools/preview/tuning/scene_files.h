// The files whose change on disk changes what a scene shows.
#ifndef SNOW_PREVIEW_TUNING_SCENE_FILES_H
#define SNOW_PREVIEW_TUNING_SCENE_FILES_H

#include <string>
#include <vector>

#include "tools/preview/scene/scene.h"

namespace preview {

// The files a scene depends on: the scene file, the PNGs its background and
// draw steps use, and for every image that a LoadFlakeImage or
// SetLayerRegion names, both NAME.alpha and NAME.png in the archive folder
// (the one missing now may be made later). Texts given through @variables
// are followed to their set lines.
std::vector<std::string> SceneWatchedFiles(const Scene& scene, const std::string& scenePath,
                                           const std::string& archiveFolder);

}  // namespace preview

#endif
