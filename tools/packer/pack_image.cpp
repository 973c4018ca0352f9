#include "tools/packer/pack_image.h"

#include <algorithm>
#include <utility>

namespace packer {

vengine::AlphaSource ResolveAlphaSource(vengine::AlphaSource source, int32_t channels) {
  if (source != vengine::AlphaSource::Auto) return source;
  return channels == 2 || channels == 4 ? vengine::AlphaSource::Alpha : vengine::AlphaSource::Luma;
}

void InvertAlpha(std::vector<uint8_t>* alpha) {
  for (uint8_t& a : *alpha) a = static_cast<uint8_t>(255 - a);
}

std::optional<PackedImage> PackPngImage(const std::string& path, vengine::AlphaSource source, bool invert,
                                        std::string* error) {
  std::string reason;
  std::optional<uint8_t> packedFlat;
  const std::optional<vengine::PngImage> png = vengine::ReadPngFile(path, &reason);
  if (!png) {
    // The reader's reasons start with the path.
    if (error != nullptr) *error = reason;
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> alpha = vengine::AlphaFromPng(*png, source, &reason);
  if (!alpha) {
    if (error != nullptr) *error = path + ": " + reason;
    return std::nullopt;
  }
  const bool flat = std::all_of(alpha->begin(), alpha->end(), [&](uint8_t a) { return a == alpha->front(); });
  bool hasColour = false;
  if (png->channels >= 3) {
    const size_t step = static_cast<size_t>(png->channels);
    for (size_t i = 0; i + 2 < png->pixels.size() && !hasColour; i += step)
      hasColour = png->pixels[i] != png->pixels[i + 1] || png->pixels[i + 1] != png->pixels[i + 2];
  }
  // One pixel is the same everywhere by nature: worth no word.
  if (flat && alpha->size() > 1) packedFlat = alpha->front();
  if (invert) InvertAlpha(&*alpha);
  std::optional<vengine::EncodedAlphaImage> encoded =
      vengine::EncodeAlphaRecord(alpha->data(), png->width, png->height);
  if (!encoded) {
    if (error != nullptr) {
      *error = path + ": " + std::to_string(png->width) + "x" + std::to_string(png->height) +
               " is too large for an image record";
    }
    return std::nullopt;
  }
  PackedImage packed;
  packed.width = png->width;
  packed.height = png->height;
  packed.channels = png->channels;
  packed.fromPalette = png->fromPalette;
  packed.flatChannel = packedFlat;
  packed.hasColour = hasColour;
  packed.encoded = std::move(*encoded);
  return packed;
}

}  // namespace packer
