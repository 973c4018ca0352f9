#include "engine/png_images.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/png_file.h"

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
  if (!SanePngSize(path, info.width, info.height, error)) {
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

}  // namespace vengine
