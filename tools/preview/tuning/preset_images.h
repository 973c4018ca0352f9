// The images a preset brings: the files of each image its groups load
// (NAME.alpha, the record the engine reads, and NAME.png, its picture),
// copied from the folder the recipe takes its images from into the scene's
// archive folder, so that the preset's snow shows on an author's scene as
// it does on the recipe.
//
// An image name is looked up as is in a folder (it holds no path). A file
// of the scene's folder is never written over: one with the preset's bytes
// is left as it is, and one that differs, or that the preset does not have
// at all, makes the preset refuse, since the engine would then load the
// author's image under the preset's name.
#ifndef SNOW_PREVIEW_TUNING_PRESET_IMAGES_H
#define SNOW_PREVIEW_TUNING_PRESET_IMAGES_H

#include <optional>
#include <string>
#include <vector>

namespace preview {

// What copying a preset's images takes: the files to copy, each with its
// target, and the images the scene's folder holds already as they are.
struct PresetImagePlan {
  struct Copy {
    std::string from;
    std::string to;
    // The bytes to write, for a file made rather than copied (from empty).
    std::optional<std::string> bytes;
  };
  std::vector<Copy> copies;
  std::vector<std::string> alreadyThere;  // image names
};

// The plan for the images of names, from fromFolder into toFolder; false
// with the reason (an image the preset's folder lacks, a file of the
// scene's folder that differs, one that cannot be read) and nothing done.
bool PlanPresetImages(const std::vector<std::string>& names, const std::string& fromFolder,
                      const std::string& toFolder, PresetImagePlan* plan, std::string* why);

// Files given by their bytes (a flake made, a picture read elsewhere), by
// the same rule: a file of that name with the same bytes is left as it is,
// one that differs makes the plan refuse (whose names where the bytes come
// from: "the crystal16 flake made"). The plan's alreadyThere holds the
// targets left.
struct ImageFileBytes {
  std::string to;
  std::string bytes;
};
bool PlanImageFiles(const std::vector<ImageFileBytes>& files, const std::string& whose, PresetImagePlan* plan,
                    std::string* why);

// Copies the plan's files, each written whole under a hidden temporary name
// beside its target and renamed into place; the files placed in placed.
// False with the reason when one cannot be copied: the files placed so far
// are removed again.
bool CopyPresetImages(const PresetImagePlan& plan, std::vector<std::string>* placed, std::string* why);

// Removes the files a copy placed (a preset that could not be applied
// after all).
void RemovePlacedImages(const std::vector<std::string>& placed);

}  // namespace preview

#endif
