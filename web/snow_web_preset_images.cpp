/*
 * Splits the build's flake words into shape, size and name, then runs the packer in-process once
 * per flake to write its files into the given folder. The first failing run stops the loop and
 * hands back its stderr text. Success is remembered only after the whole list, so a call after a
 * failure starts again from the first flake.
 */
#include "web/snow_web_preset_images.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/packer/pack_run.h"

#ifndef SNOW_RECIPE_FLAKES
#error "SNOW_RECIPE_FLAKES (SHAPE:SIZE:NAME words, cmake/scene_flakes.cmake) must be defined by the build"
#endif

namespace snow_web {

namespace {

// SHAPE:SIZE:NAME, one for each flake.
struct RecipeFlake {
  std::string shape, size, name;
};

std::vector<RecipeFlake> RecipeFlakes() {
  std::vector<RecipeFlake> flakes;
  std::istringstream words(SNOW_RECIPE_FLAKES);
  for (std::string word; words >> word;) {
    // For "star:64:big" the colons are at 4 and 7, so the size is the 2 characters from 5, "64".
    const size_t first = word.find(':');
    const size_t second = word.find(':', first + 1);
    flakes.push_back({word.substr(0, first), word.substr(first + 1, second - first - 1), word.substr(second + 1)});
  }
  return flakes;
}

}  // namespace

bool MakeRecipeImages(const std::string& folder, std::string* why) {
  // Records no folder: after one success the argument is ignored, so callers must keep passing the
  // same folder.
  static bool made = false;
  if (made) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const RecipeFlake& flake : RecipeFlakes()) {
    // The native build's words less --check, which would run the filter's
    // loader in the module that plays the scene.
    const std::vector<std::string> args = {"--quiet", "--make", flake.shape, "--size", flake.size, "--png", "-o",
                                           folder + "/" + flake.name + ".alpha"};
    std::ostringstream out, err;
    if (packer::RunPacker(args, out, err) != 0) {
      *why = "the preset's image " + flake.name + " could not be made: " + err.str();
      return false;
    }
  }
  made = true;
  return true;
}

}  // namespace snow_web
