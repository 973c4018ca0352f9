#include "tools/packer/pack_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace packer {

namespace {

constexpr size_t kPngSignatureSize = 8;

// libpng's simplified reader names every short read "Read Error"; open the
// file and look at its signature first so that the common mistakes (no such
// file, not a PNG at all) get a message of their own.
bool CheckPngSignature(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (error != nullptr) *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  png_byte signature[kPngSignatureSize] = {};
  const size_t got = std::fread(signature, 1, sizeof signature, file);
  std::fclose(file);
  if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
    if (error != nullptr) *error = path + ": not a PNG file";
    return false;
  }
  return true;
}

}  // namespace

vengine::AlphaSource ResolveAlphaSource(vengine::AlphaSource source, int32_t channels) {
  if (source != vengine::AlphaSource::Auto) return source;
  return channels == 2 || channels == 4 ? vengine::AlphaSource::Alpha : vengine::AlphaSource::Luma;
}

void InvertAlpha(std::vector<uint8_t>* alpha) {
  for (uint8_t& a : *alpha) a = static_cast<uint8_t>(255 - a);
}

std::optional<PackedImage> PackPngImage(const std::string& path, vengine::AlphaSource source, bool invert,
                                        std::string* error) {
  if (!CheckPngSignature(path, error)) return std::nullopt;
  std::string reason;
  const std::optional<vengine::PngImage> png = vengine::ReadPngFile(path, &reason);
  if (!png) {
    // The reader's reasons start with the path.
    if (error != nullptr) {
      *error = reason == path + ": Read Error" ? path + ": broken PNG: the file ends early or cannot be read"
                                                : reason;
    }
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> alpha = vengine::AlphaFromPng(*png, source, &reason);
  if (!alpha) {
    if (error != nullptr) *error = path + ": " + reason;
    return std::nullopt;
  }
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
  packed.encoded = std::move(*encoded);
  return packed;
}

}  // namespace packer
