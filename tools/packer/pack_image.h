// One PNG file into one image record.
#ifndef SNOW_PACKER_PACK_IMAGE_H
#define SNOW_PACKER_PACK_IMAGE_H

#include <cstdint>
#include <optional>
#include <string>

#include "engine/alpha_codec.h"
#include "engine/png_images.h"

namespace packer {

struct PackedImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;  // of the PNG as read: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  bool fromPalette = false;  // the file's colour type is a palette
  // The value of the chosen channel when it is the same in every pixel
  // (before --invert): the record is then one flat value.
  std::optional<uint8_t> flatChannel;
  // Some pixel has a colour other than grey, which the record does not keep.
  bool hasColour = false;
  // The record, the alpha that it decodes to (width * height bytes) and how
  // far quantisation moved the pixels.
  vengine::EncodedAlphaImage encoded;
};

// The channel that Auto stands for in an image of this many channels.
vengine::AlphaSource ResolveAlphaSource(vengine::AlphaSource source, int32_t channels);

// 255 - a for every byte.
void InvertAlpha(std::vector<uint8_t>* alpha);

// Reads the PNG, takes its alpha from the channel asked for (inverted if
// asked) and encodes it. Null with the reason, naming the file, in error.
std::optional<PackedImage> PackPngImage(const std::string& path, vengine::AlphaSource source, bool invert,
                                        std::string* error);

}  // namespace packer

#endif
