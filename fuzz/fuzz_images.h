// The image records that the engine fuzzer puts into the archive: sound
// ones of assorted sizes (some as large as the screen or larger), and broken
// ones of each kind the filter must refuse or survive. Built once per screen
// size; the archive gets copies.
#ifndef SNOW_FUZZ_FUZZ_IMAGES_H
#define SNOW_FUZZ_FUZZ_IMAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image_archive.h"

namespace fuzz {

struct FuzzImage {
  std::string name;
  std::vector<uint8_t> record;
  bool sound = false;     // passes the engine's own checks
  int32_t width = 0;      // as the header says
  int32_t height = 0;
};

// Every image for a screen of this size, sound ones first.
const std::vector<FuzzImage>& FuzzImages(int32_t screenWidth, int32_t screenHeight);

// Adds the record under the name: checked by the engine when sound,
// handed out as it stands when not.
void PutImage(vengine::ImageArchive& archive, const std::string& name, const FuzzImage& image);

}  // namespace fuzz

#endif
