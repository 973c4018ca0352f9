// The line that snow-pack prints for each packed image.
#ifndef SNOW_PACKER_PACK_REPORT_H
#define SNOW_PACKER_PACK_REPORT_H

#include <string>

#include "tools/packer/pack_image.h"
#include "tools/packer/pack_options.h"

namespace packer {

// "in.png -> out.alpha: 16x16 RGBA, alpha from alpha, 256 pixels, 12 moved
// by quantisation (max 2, mean 1.25), 143 bytes". The mean is over the
// pixels that moved.
std::string FormatPackReport(const std::string& input, const std::string& output, const PackedImage& image,
                             const PackOptions& options);

// The warning for a record that is one flat value, naming the option that
// takes the brightness instead; empty when the channel varies.
std::string FlatChannelWarning(const std::string& input, const PackedImage& image, const PackOptions& options);

// "grey", "grey+alpha", "RGB", "RGBA".
const char* ChannelsName(int32_t channels);
// The file's colour type: ChannelsName, or "palette" / "palette with
// transparency" for a palette PNG (which reads as RGB or RGBA).
std::string ColourTypeName(const PackedImage& image);

}  // namespace packer

#endif
