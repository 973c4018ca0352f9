// PNG files of every colour type and bit depth for the packer's tests,
// written with libpng's full API (the engine's writer makes 8-bit files
// only), and the temporary folders they go into.
#ifndef SNOW_TESTS_PACKER_PNG_SAMPLES_H
#define SNOW_TESTS_PACKER_PNG_SAMPLES_H

#include <cstdint>
#include <string>
#include <vector>

namespace png_samples {

// libpng's colour types.
enum class ColourType { Grey, GreyAlpha, Rgb, Rgba, Palette };

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

struct PngSample {
  int32_t width = 0;
  int32_t height = 0;
  ColourType colourType = ColourType::Grey;
  int bitDepth = 8;
  // Channel values in file order, at bitDepth (palette: indices), row by row.
  std::vector<uint16_t> samples;
  std::vector<PaletteEntry> palette;  // Palette only
  std::vector<uint8_t> transparency;  // Palette only: tRNS alpha per entry
};

// Writes the sample as a PNG file; false when libpng or the file fails.
bool WritePngSample(const std::string& path, const PngSample& sample);

// A new empty folder under the system's temporary folder, removed with
// everything in it at the end of its scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names of the entries in the folder (or a subfolder), sorted.
  std::vector<std::string> Entries(const std::string& subfolder = "") const;

 private:
  std::string path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

}  // namespace png_samples

#endif
