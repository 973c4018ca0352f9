#include "engine/png_samples.h"

#include <algorithm>
#include <cmath>

namespace vengine {

namespace {

// libpng's fixed-point gamma values: gamma * 100000.
constexpr double kFixedOne = 100000.0;
constexpr uint32_t kSrgbFileGamma = 45455;    // PNG_GAMMA_sRGB_INVERSE
constexpr uint32_t kSrgbScreenGamma = 220000; // PNG_GAMMA_sRGB, the output's
constexpr double kGammaThreshold = 5000.0;    // PNG_GAMMA_THRESHOLD_FIXED
// Bits of a 16-bit sample that gamma correction to 8 bits looks at
// (PNG_MAX_GAMMA_8).
constexpr unsigned kGamma8Bits = 11;

// png_product2 and png_reciprocal2, rounded as libpng rounds them.
double Product(double a, double b) { return std::floor(a * 1e-5 * b + 0.5); }
double Reciprocal(double a, double b) { return std::floor(1e15 / a / b + 0.5); }

// png_gamma_8bit_correct and png_gamma_16bit_correct.
uint8_t Gamma8(unsigned value, double gamma) {
  return static_cast<uint8_t>(std::floor(255.0 * std::pow(value / 255.0, gamma * 1e-5) + 0.5));
}
uint32_t Gamma16(unsigned value, double gamma) {
  return static_cast<uint32_t>(std::floor(65535.0 * std::pow(value / 65535.0, gamma * 1e-5) + 0.5));
}

// png_do_scale_16_to_8: the nearest 8-bit value.
uint8_t Scale16(uint16_t value) {
  const int high = value >> 8;
  const int low = value & 0xff;
  return static_cast<uint8_t>(high + (((low - high + 128) * 65535) >> 24));
}

// The low-bit grey levels spread over 0..255 (png_do_expand).
uint8_t ExpandGrey(uint16_t value, int depth) {
  switch (depth) {
    case 1:
      return static_cast<uint8_t>(value * 255);
    case 2:
      return static_cast<uint8_t>(value * 85);
    case 4:
      return static_cast<uint8_t>(value * 17);
    default:
      return static_cast<uint8_t>(value);
  }
}

// The colour conversion from the file's gamma to sRGB, when libpng makes
// one: only when the file's gamma and the output's differ by more than its
// threshold.
struct GammaTables {
  bool active = false;
  std::array<uint8_t, 256> from8{};   // png_build_8bit_table
  std::vector<uint8_t> from16;        // png_build_16to8_table, by sample >> shift16
  unsigned shift16 = 16 - kGamma8Bits;

  explicit GammaTables(std::optional<uint32_t> fileGamma) {
    const double file = fileGamma.value_or(kSrgbFileGamma);
    const double both = Product(file, kSrgbScreenGamma);
    active = both < kFixedOne - kGammaThreshold || both > kFixedOne + kGammaThreshold;
    if (!active) return;
    const double reciprocal = Reciprocal(file, kSrgbScreenGamma);
    for (unsigned i = 0; i < 256; ++i) from8[i] = Gamma8(i, reciprocal);
    // Each 8-bit output i covers the inputs up to the one whose gamma-
    // corrected value is halfway to i + 1, in (16 - shift) bits.
    const unsigned count = 1u << (16 - shift16);
    const unsigned max = count - 1;
    from16.assign(count, 255);
    unsigned last = 0;
    for (unsigned i = 0; i < 255; ++i) {
      const unsigned out = i * 257u;
      uint32_t bound = Gamma16(out + 128u, both);
      bound = (bound * max + 32768u) / 65535u + 1u;
      while (last < bound && last < count) from16[last++] = static_cast<uint8_t>(i);
    }
  }

  uint8_t Colour8(uint8_t v) const { return active ? from8[v] : v; }
  uint8_t Colour16(uint16_t v) const { return active ? from16[v >> shift16] : Scale16(v); }
};

uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::optional<uint32_t> FileGammaOf(const uint8_t* file, size_t size) {
  std::optional<uint32_t> gamma;
  size_t at = 8;  // past the signature
  while (at + 12 <= size) {
    const uint32_t length = ReadBigEndian32(file + at);
    const uint8_t* type = file + at + 4;
    if (length > size - at - 12) break;
    const auto is = [type](const char* name) { return std::equal(type, type + 4, name); };
    if (is("IDAT") || is("IEND")) break;  // both must come before the image data
    if (is("sRGB") && length == 1) return kSrgbFileGamma;
    if (is("gAMA") && length == 4) {
      const uint32_t value = ReadBigEndian32(file + at + 8);
      if (value != 0) gamma = value;  // libpng ignores a gamma of 0
    }
    at += 12 + size_t{length};
  }
  return gamma;
}

PngImage ConvertLikeLibpng(const PngSamples& in) {
  const bool colour = in.indexed || in.channels >= 3;
  const int colourSamples = in.channels >= 3 ? 3 : 1;
  // A transparency chunk of the wrong size for the colour type is ignored.
  const bool keyed = !in.indexed && (in.channels == 1 || in.channels == 3) &&
                     in.transparentKey.size() == static_cast<size_t>(colourSamples);
  const bool alpha = in.channels == 2 || in.channels == 4 || (in.indexed && in.paletteHasAlpha) || keyed;
  PngImage image;
  image.width = static_cast<int32_t>(in.width);
  image.height = static_cast<int32_t>(in.height);
  image.channels = (colour ? 3 : 1) + (alpha ? 1 : 0);
  image.fromPalette = in.indexed;
  const size_t count = size_t{in.width} * in.height;
  image.pixels.resize(count * image.channels);
  const GammaTables gamma(in.fileGamma);
  const uint16_t keyMask = in.depth >= 16 ? 0xffff : static_cast<uint16_t>((1u << in.depth) - 1);
  for (size_t i = 0; i < count; ++i) {
    const uint16_t* sample = &in.samples[i * in.channels];
    uint8_t* out = &image.pixels[i * image.channels];
    if (in.indexed) {
      std::array<uint8_t, 4> entry{0, 0, 0, 255};
      if (sample[0] < in.palette.size()) entry = in.palette[sample[0]];
      for (int c = 0; c < 3; ++c) out[c] = gamma.Colour8(entry[c]);
      if (alpha) out[3] = entry[3];
      continue;
    }
    for (int c = 0; c < colourSamples; ++c) {
      out[c] = in.depth == 16 ? gamma.Colour16(sample[c]) : gamma.Colour8(ExpandGrey(sample[c], in.depth));
    }
    if (in.channels == 2 || in.channels == 4) {
      const uint16_t a = sample[in.channels - 1];
      out[colourSamples] = in.depth == 16 ? Scale16(a) : static_cast<uint8_t>(a);
    } else if (keyed) {
      bool transparent = true;
      for (int c = 0; c < colourSamples; ++c)
        transparent = transparent && sample[c] == (in.transparentKey[static_cast<size_t>(c)] & keyMask);
      out[colourSamples] = transparent ? 0 : 255;
    }
  }
  return image;
}

}  // namespace vengine
