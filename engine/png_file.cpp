#include "engine/png_file.h"

#include <sys/stat.h>

#include <cstring>

#include "engine/image_record.h"
#include "engine/regular_file.h"

namespace vengine {

namespace {

bool Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

// Every PNG file starts with these eight bytes.
constexpr uint8_t kPngSignature[kPngSignatureSize] = {137, 80, 78, 71, 13, 10, 26, 10};

}  // namespace

// A decoder names a short read in its own words (libpng's simplified
// reader: "Read Error"); the file is looked at first, opened once, and the
// decoder reads it from the start.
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
  uint8_t signature[kPngSignatureSize] = {};
  const size_t got = std::fread(signature, 1, sizeof signature, file);
  if (got != sizeof signature || std::memcmp(signature, kPngSignature, sizeof signature) != 0 ||
      std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    Fail(error, path + ": not a PNG file");
    return nullptr;
  }
  return file;
}

bool SanePngSize(const std::string& path, uint32_t width, uint32_t height, std::string* error) {
  if (width == 0 || height == 0 || width > static_cast<uint32_t>(kMaxImageSide) ||
      height > static_cast<uint32_t>(kMaxImageSide) || int64_t{width} * height > kMaxImagePixels) {
    return Fail(error, path + ": image size " + std::to_string(width) + "x" + std::to_string(height) +
                           " is not sane: " + ImageSizeLimits());
  }
  return true;
}

}  // namespace vengine
