// A PNG's samples as a decoder reads them from the file, before any
// conversion, and the conversions libpng's simplified reader makes of them
// for ReadPngFile (8 bits a channel, sRGB, alpha not premultiplied), so
// that a decoder without them (the web page's) gives libpng's pixels.
#ifndef SNOW_ENGINE_PNG_SAMPLES_H
#define SNOW_ENGINE_PNG_SAMPLES_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/png_images.h"

namespace vengine {

struct PngSamples {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 8;     // bits a sample: 1, 2, 4, 8 or 16
  int channels = 1;  // 1 grey or palette index, 2 grey and alpha, 3 RGB, 4 RGBA
  bool indexed = false;
  // The palette; an entry's alpha is 255 past the transparency chunk's.
  std::vector<std::array<uint8_t, 4>> palette;
  bool paletteHasAlpha = false;  // the file has a transparency chunk
  // The transparency chunk of a grey (one value) or RGB (three) image:
  // pixels of exactly this value are transparent. Empty: none.
  std::vector<uint16_t> transparentKey;
  // width * height * channels samples, rows from the top, each at its depth.
  std::vector<uint16_t> samples;
  // The gAMA chunk's value (gamma * 100000), that of sRGB for an sRGB
  // chunk; nullopt: no gamma is given.
  std::optional<uint32_t> fileGamma;
};

PngImage ConvertLikeLibpng(const PngSamples& samples);

// The gamma a file gives in its chunks (gAMA, sRGB), as PngSamples holds it;
// the PNG file's bytes from its signature on.
std::optional<uint32_t> FileGammaOf(const uint8_t* file, size_t size);

}  // namespace vengine

#endif
