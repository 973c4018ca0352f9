// What the engine and the tools make of a PNG's pixels, whichever decoder
// read them: its alpha, its colours, and its image record.
#include <utility>

#include "engine/alpha_codec.h"
#include "engine/png_images.h"

namespace vengine {

namespace {

bool Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

}  // namespace

// Gives one byte a pixel in the same row order as the image.
std::optional<std::vector<uint8_t>> AlphaFromPng(const PngImage& image, AlphaSource source, std::string* error) {
  const int32_t channels = image.channels;
  const bool colour = channels >= 3;
  const bool hasAlpha = channels == 2 || channels == 4;
  // Surplus bytes at the end are accepted and ignored; only too few are refused. Testing the sides
  // first keeps the casts to size_t free of negative values.
  if (image.width <= 0 || image.height <= 0 || channels < 1 || channels > 4 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height * channels) {
    Fail(error, "not a whole image");
    return std::nullopt;
  }
  // Auto is settled here once for the whole image, so the check below can only refuse a caller
  // that asked for Alpha explicitly.
  if (source == AlphaSource::Auto) source = hasAlpha ? AlphaSource::Alpha : AlphaSource::Luma;
  if (source == AlphaSource::Alpha && !hasAlpha) {
    Fail(error, "the image has no alpha channel");
    return std::nullopt;
  }
  const size_t count = static_cast<size_t>(image.width) * image.height;
  std::vector<uint8_t> alpha(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* pixel = &image.pixels[i * channels];
    const uint8_t red = pixel[0];
    // Grey stands in for green and blue, so Red, Green and Blue all work on a grey image, and Luma
    // returns the grey level itself.
    const uint8_t green = colour ? pixel[1] : pixel[0];
    const uint8_t blue = colour ? pixel[2] : pixel[0];
    switch (source) {
      case AlphaSource::Alpha:
        // Alpha is the last channel: index 1 of 2, or index 3 of 4.
        alpha[i] = pixel[channels - 1];
        break;
      case AlphaSource::Luma:
        // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and pure
        // red gives (76245 + 500) / 1000 = 76.
        alpha[i] = static_cast<uint8_t>((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
        break;
      case AlphaSource::Red:
        alpha[i] = red;
        break;
      case AlphaSource::Green:
        alpha[i] = green;
        break;
      case AlphaSource::Blue:
      // Auto was replaced before the loop; its label only completes the switch.
      case AlphaSource::Auto:
        alpha[i] = blue;
        break;
    }
  }
  return alpha;
}

// There is no error to fill in: an image that is not whole yields a default RgbImage, which
// callers have to recognise themselves.
RgbImage RgbFromPng(const PngImage& image) {
  RgbImage rgb;
  const int32_t channels = image.channels;
  if (image.width <= 0 || image.height <= 0 || channels < 1 || channels > 4 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height * channels) {
    return rgb;
  }
  rgb.width = image.width;
  rgb.height = image.height;
  const size_t count = static_cast<size_t>(image.width) * image.height;
  rgb.rgb.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* pixel = &image.pixels[i * channels];
    const bool colour = channels >= 3;
    rgb.rgb[i * 3] = pixel[0];
    rgb.rgb[i * 3 + 1] = colour ? pixel[1] : pixel[0];
    rgb.rgb[i * 3 + 2] = colour ? pixel[2] : pixel[0];
  }
  return rgb;
}

// Reads, extracts alpha and encodes in turn, stopping at the first step that fails; *record is
// assigned only after all three succeed, so a failure leaves it as it was.
bool PackPngFile(const std::string& path, std::vector<uint8_t>* record, std::string* error) {
  const std::optional<PngImage> image = ReadPngFile(path, error);
  if (!image) return false;
  const std::optional<std::vector<uint8_t>> alpha = AlphaFromPng(*image, AlphaSource::Auto, error);
  if (!alpha) return false;
  std::optional<EncodedAlphaImage> encoded = EncodeAlphaRecord(alpha->data(), image->width, image->height);
  if (!encoded) return Fail(error, path + ": image too large for a record");
  *record = std::move(encoded->record);
  return true;
}

// PackPngFile is handed over here, not called, so its parameters must keep matching what
// AddFileType takes.
void AddPngImages(ImageArchive& archive) { archive.AddFileType(".png", PackPngFile); }

}  // namespace vengine
