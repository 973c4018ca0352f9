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
  // A record holds alpha only: the filter draws every flake in white.
  if (image.hasColour) line += "; colour is not kept (a record holds alpha only: flakes draw white)";
  return line;
}

std::string FlatChannelWarning(const std::string& input, const PackedImage& image, const PackOptions& options) {
  if (!image.flatChannel) return "";
  const vengine::AlphaSource source = ResolveAlphaSource(options.alphaSource, image.channels);
  std::string text = input + ": the " + AlphaSourceName(source) + " channel is " +
                     std::to_string(*image.flatChannel) + " in every pixel, so the record is one flat value";
  if (*image.flatChannel == 255 && !options.invert)
    text += " (as a mask it hides all the snow behind it; as a flake it is a solid square)";
  else if (*image.flatChannel == 0 && !options.invert)
    text += " (fully transparent: it shows nothing and hides nothing)";
  if (source != vengine::AlphaSource::Luma) text += "; --alpha-from luma takes the brightness instead";
  return text;
}

}  // namespace packer
