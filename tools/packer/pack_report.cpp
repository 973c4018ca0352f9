#include "tools/packer/pack_report.h"

#include <cstdio>

namespace packer {

const char* ChannelsName(int32_t channels) {
  switch (channels) {
    case 1:
      return "grey";
    case 2:
      return "grey+alpha";
    case 3:
      return "RGB";
    case 4:
      return "RGBA";
    default:
      return "?";
  }
}

std::string ColourTypeName(const PackedImage& image) {
  if (!image.fromPalette) return ChannelsName(image.channels);
  // A palette's transparency chunk reads as an alpha channel.
  return image.channels == 2 || image.channels == 4 ? "palette with transparency" : "palette";
}

std::string FormatPackReport(const std::string& input, const std::string& output, const PackedImage& image,
                             const PackOptions& options) {
  const vengine::QuantiseStats& stats = image.encoded.stats;
  std::string line = input + " -> " + output + ": " + std::to_string(image.width) + "x" +
                     std::to_string(image.height) + " " + ColourTypeName(image) + ", alpha from " +
                     AlphaSourceName(ResolveAlphaSource(options.alphaSource, image.channels)) +
                     (options.invert ? " (inverted)" : "") + ", " + std::to_string(stats.pixels) + " pixels, ";
  if (stats.pixelsMoved == 0) {
    line += "none moved by quantisation";
  } else {
    char mean[32];
    std::snprintf(mean, sizeof mean, "%.2f",
                  static_cast<double>(stats.totalDeviation) / static_cast<double>(stats.pixelsMoved));
    line += std::to_string(stats.pixelsMoved) + " moved by quantisation (max " +
            std::to_string(stats.maxDeviation) + ", mean " + mean + ")";
  }
  line += ", " + std::to_string(image.encoded.record.size()) + " bytes";
  return line;
}

}  // namespace packer
