// PNG files for the engine and the tools: read and encoded with libpng
// natively (png_images.cpp), and in the web build read with the page's
// decoder (png_images_web.cpp) to the same pixels and encoded to the same
// bytes (png_encode_web.cpp); not on the Windows build.
//
// The archive packs a PNG named NAME.png into an image record when it is
// loaded; the packer and the previewer use the same reading and alpha
// extraction so that all of them agree on what a PNG's alpha is.
#ifndef SNOW_ENGINE_PNG_IMAGES_H
#define SNOW_ENGINE_PNG_IMAGES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/image_archive.h"
#include "engine/surface_drawing.h"

namespace vengine {

// 8 bits a channel, rows from the top, no padding. channels: 1 grey, 2 grey
// and alpha, 3 RGB, 4 RGBA; whatever the file's own format (palette, 1 to 16
// bits, transparency chunk), it is read as the nearest of these four.
struct PngImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  std::vector<uint8_t> pixels;
  bool fromPalette = false;  // the file's colours are a palette
};

// Reasons start with the path: "is a folder", "cannot open: ...", "not a
// PNG file", "broken PNG: ...", or an image size that is not sane.
std::optional<PngImage> ReadPngFile(const std::string& path, std::string* error);
// Small files, or Fast: libpng's quick filter and compression settings,
// larger files that decode to the same pixels (for long runs of frames).
enum class PngCompression { Small, Fast };
bool WritePngFile(const std::string& path, const PngImage& image, std::string* error,
                  PngCompression compression = PngCompression::Small);
// The bytes of the PNG file that WritePngFile would write, so that a caller
// may write them itself (under a temporary name, telling a failed write's
// reason); null with the reason when the image cannot be encoded.
std::optional<std::vector<uint8_t>> EncodePng(const PngImage& image, std::string* error,
                                              PngCompression compression = PngCompression::Small);

// Which channel becomes alpha. Auto: the alpha channel when the image has
// one, otherwise its brightness (grey, or the luma of RGB). Luma is
// (299 R + 587 G + 114 B + 500) / 1000.
enum class AlphaSource { Auto, Alpha, Luma, Red, Green, Blue };

// width * height alpha bytes; null (with a reason) when the image lacks the
// channel asked for (Alpha from an image without alpha).
std::optional<std::vector<uint8_t>> AlphaFromPng(const PngImage& image, AlphaSource source, std::string* error);

// The colour of each pixel, alpha ignored; grey becomes r = g = b.
RgbImage RgbFromPng(const PngImage& image);

// The image record of a PNG file's Auto alpha.
bool PackPngFile(const std::string& path, std::vector<uint8_t>* record, std::string* error);

// Lets the archive find NAME.png in its folders (after NAME.alpha).
void AddPngImages(ImageArchive& archive);

}  // namespace vengine

#endif
