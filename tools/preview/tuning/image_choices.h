// The pictures a scene's images and background come from, for the panel:
// which image a group's slot holds, the images of the archive folder and
// the usual flakes (snow-pack --make's shapes) to change it to, a flake's
// or mask's alpha to show it by, and the background line's file swapped for
// a PNG of the author's, copied into the archive folder when it is not
// there. Every file written goes under a hidden temporary name and never
// over an author's file that differs (preset_images.h).
#ifndef SNOW_PREVIEW_TUNING_IMAGE_CHOICES_H
#define SNOW_PREVIEW_TUNING_IMAGE_CHOICES_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/tuning/scene_tuning.h"

namespace preview {

// The image a group's slot holds at the group's line: the last
// LoadFlakeImage into that slot above it (loadLine 0: none).
struct SlotImage {
  int32_t slot = -1;
  std::string name;
  int loadLine = 0;
};
std::optional<SlotImage> SlotImageOfGroup(const SceneTuning& tuning, int groupLine);

// The text with the group's slot loading image name: its LoadFlakeImage
// line's name token rewritten, or, where no line loads the slot above the
// group, a LoadFlakeImage line put in just above the group. False with the
// reason (a name that is no plain file name, a name written through an
// @variable).
bool SlotImageText(const SceneTuning& tuning, int groupLine, const std::string& name, std::string* text,
                   std::string* why);

// The image of each SetLayerRegion line that names one, by line.
std::map<int, std::string> RegionImageNames(const SceneTuning& tuning);

// The image names of a folder: the stems of its NAME.alpha and NAME.png
// files, sorted, each once.
std::vector<std::string> ArchiveImageNames(const std::string& folder);

// An image's alpha as the engine reads it: NAME.alpha decoded, else
// NAME.png's alpha (or brightness). Rows from the top.
struct ImageAlpha {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> alpha;
};
std::optional<ImageAlpha> ReadImageAlpha(const std::string& folder, const std::string& name, std::string* why);

// The usual flakes the panel offers: each shape of snow-pack --make at a
// few sizes, named as --make names them ("crystal16").
struct FlakeChoice {
  std::string name;
  std::string shape;
  int32_t size = 0;
};
std::vector<FlakeChoice> FlakeChoices();

// Makes the flake's record and PNG in folder, as snow-pack --make draws
// them: files with the same bytes are left, one of the author's that
// differs makes it refuse. placed: the files written.
bool MakeFlakeInto(const std::string& folder, const FlakeChoice& flake, std::vector<std::string>* placed,
                   std::string* why);

// The scene's background lines, in order.
struct BackgroundLine {
  int line = 0;
  std::string file;
};
std::vector<BackgroundLine> BackgroundLines(const SceneTuning& tuning);

// The PNG files of the folders, each path once, sorted by folder then name.
std::vector<std::string> PngFilesIn(const std::vector<std::string>& folders);

// Puts the PNG at path into the archive folder (nothing to do when it is
// there already, or one of the same bytes is), and gives the name the
// background line then takes. placed: the file written, if any.
bool PlaceBackgroundPicture(const std::string& path, const std::string& archiveFolder, std::string* file,
                            std::vector<std::string>* placed, std::string* why);

// The text with the background line's file changed to file.
bool BackgroundText(const SceneTuning& tuning, int line, const std::string& file, std::string* text,
                    std::string* why);

}  // namespace preview

#endif
