// The previewer's command line.
#ifndef SNOW_PREVIEW_PREVIEW_OPTIONS_H
#define SNOW_PREVIEW_PREVIEW_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/studio/key_table.h"

namespace preview {

// Exit codes of snow-preview.
enum ExitCode : int {
  kExitSuccess = 0,
  kExitRunFailure = 1,  // the module, the display or an output file failed
  kExitUsage = 2,       // the command line is wrong
  kExitSceneError = 3,  // the scene cannot be read, parsed or its images found
                        // (with --strict also: a command returned FILTER_ERROR)
};

struct PreviewOptions {
  std::string scenePath;   // empty: the bundled default scene
  std::string modulePath;  // empty: revi.vov next to the program
  std::string archiveFolder;
  std::optional<uint32_t> seed;
  bool headless = false;   // --frames or --out
  std::optional<int64_t> frames;
  // The scene's frames played unseen, as fast as they run, before the
  // first one shown or written.
  int64_t fromFrame = 0;
  std::string outFolder;
  bool writePngFrames = true;
  bool writeGif = true;
  std::string videoPath;  // --video, but for a .gif name
  std::string gifPath;    // --gif, or --video with a .gif name
  double exportScale = 1;             // --export-scale
  std::optional<int> exportRate;      // --export-fps
  bool listCommands = false;          // --commands
  bool overwrite = false;
  bool strict = false;
  bool checkOnly = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
  // Whole numbers from 1, or a fraction below 1 such as 0.5; the window
  // shows less when the display cannot hold it.
  double scale = 1;
  std::string screenshotFolder = ".";
  std::vector<ScriptedKey> scriptedKeys;  // --script-keys (ParseScriptedKeys)
};

constexpr int64_t kMaxFrames = 1'000'000;

// Parses argv[1..]; false with the reason in error.
bool ParsePreviewOptions(const std::vector<std::string>& args, PreviewOptions* options, std::string* error);

std::string PreviewUsage();
// "snow-preview 1.2"
std::string PreviewVersion();

}  // namespace preview

#endif
