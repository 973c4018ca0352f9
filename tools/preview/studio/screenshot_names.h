// Where a screenshot goes: numbered files that never replace an earlier
// shot.
#ifndef SNOW_PREVIEW_STUDIO_SCREENSHOT_NAMES_H
#define SNOW_PREVIEW_STUDIO_SCREENSHOT_NAMES_H

#include <string>

namespace preview {

// The first file name "STEM-shot-NNNN.png" in folder that does not exist.
// Window shots (the window as drawn, panel and all) take the stem
// "STEM-window".
std::string NextScreenshotPath(const std::string& folder, const std::string& stem);
// The first "STEM-export-NNNN.EXTENSION" in folder that does not exist:
// the timeline's exports.
std::string NextExportPath(const std::string& folder, const std::string& stem, const std::string& extension);
// The first "STEM-NNNN.EXTENSION" in folder that does not exist.
std::string NextNumberedPath(const std::string& folder, const std::string& stem, const std::string& extension);

// The stem of a scene's screenshots: the scene file's name without its
// extension ("scene" for a name that has none).
std::string ScreenshotStem(const std::string& scenePath);

}  // namespace preview

#endif
