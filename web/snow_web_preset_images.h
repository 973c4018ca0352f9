// The images of the page's presets: the recipes' flakes, made in the
// module's file system where the recipes' archive setting points (/images,
// beside /presets) by the packer the page runs, with the words the native
// build makes them with (cmake/scene_flakes.cmake), so a preset brings the
// bytes the window's preset copies.
#ifndef SNOW_WEB_SNOW_WEB_PRESET_IMAGES_H
#define SNOW_WEB_SNOW_WEB_PRESET_IMAGES_H

#include <string>

namespace snow_web {

// Makes the recipes' flakes in the recipes' image folder the first time it
// is asked; true once they are there, else false with the packer's words.
bool MakeRecipeImages(const std::string& folder, std::string* why);

}  // namespace snow_web

#endif
