// snow-pack's command line.
#ifndef SNOW_PACKER_PACK_OPTIONS_H
#define SNOW_PACKER_PACK_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "engine/png_images.h"
#include "tools/flakes/flake_shapes.h"

namespace packer {

// Exit codes of snow-pack. In folder mode every image is tried; the exit
// code is that of the first image that failed.
enum ExitCode : int {
  kExitSuccess = 0,
  kExitInputError = 1,   // an input is missing, not a PNG, broken, too large,
                         // or lacks the channel asked for
  kExitUsage = 2,        // the command line is wrong
  kExitOutputError = 3,  // an output file or folder cannot be written
  kExitCheckFailed = 4,  // --check: the filter does not decode the record
                         // to the packed alpha
};

struct PackOptions {
  std::string input;       // single mode: the PNG
  std::string output;      // single mode: empty = INPUT with .alpha
  std::string inputDir;    // folder mode (--dir)
  std::string outputDir;   // folder mode (--out)
  std::optional<FlakeShape> makeShape;  // --make: draw this flake, read no PNG
  int32_t makeSize = 0;                 // --size, with --make
  bool writePng = false;                // --png: the made flake as a PNG too
  vengine::AlphaSource alphaSource = vengine::AlphaSource::Auto;
  bool invert = false;
  bool check = false;
  bool quiet = false;
  bool help = false;
  bool version = false;

  bool FolderMode() const { return !inputDir.empty(); }
  bool MakeMode() const { return makeShape.has_value(); }
};

// "auto", "alpha", "luma", "red", "green", "blue".
std::optional<vengine::AlphaSource> ParseAlphaSource(const std::string& text);
const char* AlphaSourceName(vengine::AlphaSource source);
// "auto, alpha, luma, red, green, blue": every name, for messages.
std::string AlphaSourceNames();

// Parses argv[1..]; false with the reason in error.
bool ParsePackOptions(const std::vector<std::string>& args, PackOptions* options, std::string* error);

std::string PackUsage();

}  // namespace packer

#endif
