#include "engine/png_images.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/alpha_codec.h"
#include "engine/image_record.h"
#include "engine/regular_file.h"

namespace vengine {

namespace {

bool Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

png_uint_32 FormatFor(int32_t channels) {
  switch (channels) {
    case 1:
      return PNG_FORMAT_GRAY;
    case 2:
      return PNG_FORMAT_GA;
    case 3:
      return PNG_FORMAT_RGB;
    default:
      return PNG_FORMAT_RGBA;
  }
}

constexpr size_t kPngSignatureSize = 8;

// libpng's simplified reader names every short read "Read Error"; look at
// the file and its signature first so that the common mistakes (no such
// file, a folder, not a PNG at all) get a message of their own.
// The file is opened once, as a regular file only, and libpng reads from
// it from the start; null with the reason.
std::FILE* OpenPngFile(const std::string& path, std::string* error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    Fail(error, path + ": is a folder");
    return nullptr;
  }
  std::string why;
  std::FILE* file = OpenRegularFile(path, &why);
  if (file == nullptr) {
    Fail(error, path + (why == kNotARegularFile ? ": " + why : ": cannot open: " + why));
    return nullptr;
  }
  png_byte signature[kPngSignatureSize] = {};
  const size_t got = std::fread(signature, 1, sizeof signature, file);
  if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0 ||
      std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    Fail(error, path + ": not a PNG file");
    return nullptr;
  }
  return file;
}

std::string ReadFailure(const std::string& path, const char* message) {
  if (std::strcmp(message, "Read Error") == 0) return path + ": broken PNG: the file ends early or cannot be read";
  return path + ": broken PNG: " + message;
}

}  // namespace

std::optional<PngImage> ReadPngFile(const std::string& path, std::string* error) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenPngFile(path, error), &std::fclose);
  if (file == nullptr) return std::nullopt;
  png_image info;
  std::memset(&info, 0, sizeof info);
  info.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&info, file.get())) {
    Fail(error, ReadFailure(path, info.message));
    png_image_free(&info);
    return std::nullopt;
  }
  if (info.width == 0 || info.height == 0 || info.width > static_cast<png_uint_32>(kMaxImageSide) ||
      info.height > static_cast<png_uint_32>(kMaxImageSide) ||
      int64_t{info.width} * info.height > kMaxImagePixels) {
    Fail(error, path + ": image size " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                    " is not sane: " + ImageSizeLimits());
    png_image_free(&info);
    return std::nullopt;
  }
  PngImage image;
  const bool colour = (info.format & PNG_FORMAT_FLAG_COLOR) != 0;
  const bool alpha = (info.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.channels = (colour ? 3 : 1) + (alpha ? 1 : 0);
  image.width = static_cast<int32_t>(info.width);
  image.height = static_cast<int32_t>(info.height);
  image.fromPalette = (info.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  // 8-bit sRGB output formats: libpng converts without premultiplying.
  info.format = FormatFor(image.channels);
  // 16-bit samples are brightness levels as in 8-bit files, not linear light.
  info.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  image.pixels.resize(PNG_IMAGE_SIZE(info));
  if (!png_image_finish_read(&info, nullptr, image.pixels.data(), 0, nullptr)) {
    Fail(error, ReadFailure(path, info.message));
    png_image_free(&info);
    return std::nullopt;
  }
  return image;
}

std::optional<std::vector<uint8_t>> EncodePng(const PngImage& image, std::string* error, PngCompression compression) {
  if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * image.channels) {
    Fail(error, "not a whole image to encode");
    return std::nullopt;
  }
  png_image info;
  std::memset(&info, 0, sizeof info);
  info.version = PNG_IMAGE_VERSION;
  info.width = static_cast<png_uint_32>(image.width);
  info.height = static_cast<png_uint_32>(image.height);
  info.format = FormatFor(image.channels);
  if (compression == PngCompression::Fast) info.flags |= PNG_IMAGE_FLAG_FAST;
  // Room for the largest file the image can make, so that one pass of the
  // compressor fills it (a first call to learn the size would compress
  // twice).
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(info);
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&info, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    Fail(error, std::string("cannot encode a PNG: ") + info.message);
    png_image_free(&info);
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

bool WritePngFile(const std::string& path, const PngImage& image, std::string* error, PngCompression compression) {
  if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * image.channels) {
    return Fail(error, path + ": not a whole image to write");
  }
  png_image info;
  std::memset(&info, 0, sizeof info);
  info.version = PNG_IMAGE_VERSION;
  info.width = static_cast<png_uint_32>(image.width);
  info.height = static_cast<png_uint_32>(image.height);
  info.format = FormatFor(image.channels);
  if (compression == PngCompression::Fast) info.flags |= PNG_IMAGE_FLAG_FAST;
  if (!png_image_write_to_file(&info, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    const std::string reason = info.message;
    png_image_free(&info);
    return Fail(error, path + ": " + reason);
  }
  return true;
}

std::optional<std::vector<uint8_t>> AlphaFromPng(const PngImage& image, AlphaSource source, std::string* error) {
  const int32_t channels = image.channels;
  const bool colour = channels >= 3;
  const bool hasAlpha = channels == 2 || channels == 4;
  if (image.width <= 0 || image.height <= 0 || channels < 1 || channels > 4 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height * channels) {
    Fail(error, "not a whole image");
    return std::nullopt;
  }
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
    const uint8_t green = colour ? pixel[1] : pixel[0];
    const uint8_t blue = colour ? pixel[2] : pixel[0];
    switch (source) {
      case AlphaSource::Alpha:
        alpha[i] = pixel[channels - 1];
        break;
      case AlphaSource::Luma:
        alpha[i] = static_cast<uint8_t>((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
        break;
      case AlphaSource::Red:
        alpha[i] = red;
        break;
      case AlphaSource::Green:
        alpha[i] = green;
        break;
      case AlphaSource::Blue:
      case AlphaSource::Auto:
        alpha[i] = blue;
        break;
    }
  }
  return alpha;
}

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

void AddPngImages(ImageArchive& archive) { archive.AddFileType(".png", PackPngFile); }

}  // namespace vengine
