#include "png_samples.h"

#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace png_samples {

namespace {

int LibpngColourType(ColourType type) {
  switch (type) {
    case ColourType::Grey:
      return PNG_COLOR_TYPE_GRAY;
    case ColourType::GreyAlpha:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case ColourType::Rgb:
      return PNG_COLOR_TYPE_RGB;
    case ColourType::Rgba:
      return PNG_COLOR_TYPE_RGB_ALPHA;
    case ColourType::Palette:
      return PNG_COLOR_TYPE_PALETTE;
  }
  return PNG_COLOR_TYPE_GRAY;
}

int ChannelCount(ColourType type) {
  switch (type) {
    case ColourType::GreyAlpha:
      return 2;
    case ColourType::Rgb:
      return 3;
    case ColourType::Rgba:
      return 4;
    default:
      return 1;
  }
}

// One row of samples as the file stores it: big-endian 16-bit samples,
// or sub-byte samples packed from the most significant bit.
std::vector<png_byte> PackRow(const uint16_t* samples, size_t count, int bitDepth) {
  std::vector<png_byte> row;
  if (bitDepth == 16) {
    for (size_t i = 0; i < count; ++i) {
      row.push_back(static_cast<png_byte>(samples[i] >> 8));
      row.push_back(static_cast<png_byte>(samples[i] & 0xFF));
    }
  } else if (bitDepth == 8) {
    for (size_t i = 0; i < count; ++i) row.push_back(static_cast<png_byte>(samples[i]));
  } else {
    row.assign((count * bitDepth + 7) / 8, 0);
    for (size_t i = 0; i < count; ++i) {
      const size_t bit = i * bitDepth;
      row[bit / 8] |= static_cast<png_byte>(samples[i] << (8 - bitDepth - bit % 8));
    }
  }
  return row;
}

}  // namespace

bool WritePngSample(const std::string& path, const PngSample& sample) {
  const size_t rowSamples = static_cast<size_t>(sample.width) * ChannelCount(sample.colourType);
  if (sample.samples.size() != rowSamples * sample.height) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  // Everything that setjmp may come back to is made before it.
  std::vector<std::vector<png_byte>> rows;
  for (int32_t y = 0; y < sample.height; ++y) {
    rows.push_back(PackRow(&sample.samples[y * rowSamples], rowSamples, sample.bitDepth));
  }
  std::vector<png_color> palette;
  for (const PaletteEntry& entry : sample.palette) palette.push_back(png_color{entry.red, entry.green, entry.blue});
  std::vector<png_byte> transparency(sample.transparency.begin(), sample.transparency.end());
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(sample.width), static_cast<png_uint_32>(sample.height),
               sample.bitDepth, LibpngColourType(sample.colourType), PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!transparency.empty()) {
    png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()), nullptr);
  }
  png_write_info(png, info);
  for (std::vector<png_byte>& row : rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "snow-packer-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Entries(const std::string& subfolder) const {
  std::vector<std::string> names;
  const std::filesystem::path folder = subfolder.empty() ? std::filesystem::path(path_) : std::filesystem::path(File(subfolder));
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace png_samples
