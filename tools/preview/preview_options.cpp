#include "tools/preview/preview_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tools/preview/output/export_settings.h"
#include "tools/preview/output/video_encoder.h"

namespace preview {

namespace {

bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t* out) {
  if (text.empty() || text.size() > 20) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0' || value < min || value > max) return false;
  *out = value;
  return true;
}

// A scale: 1 to 8 in whole numbers, or a decimal fraction from 0.01 below 1.
bool ParseScale(const std::string& text, double* out) {
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == nullptr || *end != '\0') return false;
  const bool whole = value >= 1 && value <= 8 && value == static_cast<int>(value);
  if (!whole && !(value >= 0.01 && value < 1)) return false;
  *out = value;
  return true;
}

// An export's scale: a decimal fraction from 0.01 to 1.
bool ParseExportScale(const std::string& text, double* out) {
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == nullptr || *end != '\0' || !(value >= 0.01 && value <= 1)) return false;
  *out = value;
  return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// --commands plays nothing, so it goes with nothing but the scene.
bool CheckCommandListing(const std::vector<std::string>& seen, std::string* error) {
  for (const std::string& option : seen)
    if (option != "--commands") {
      *error = option + " cannot go with --commands, which prints the scene's filter commands and plays nothing";
      return false;
    }
  return true;
}

// The export options are about the files of --gif and --video.
bool CheckExportOptions(const std::vector<std::string>& seen, const PreviewOptions& options, std::string* error) {
  auto given = [&](const char* name) { return std::find(seen.begin(), seen.end(), name) != seen.end(); };
  if (!options.gifPath.empty() || !options.videoPath.empty()) return true;
  for (const char* exporting : {"--export-scale", "--export-fps"})
    if (given(exporting)) {
      *error = std::string(exporting) + " is about the files of --gif and --video, and neither is given";
      return false;
    }
  return true;
}

// Options that belong to one mode are refused in the other, all with the
// same message, and a headless run must write something when it has --out.
bool CheckModeOptions(const std::vector<std::string>& seen, const PreviewOptions& options, std::string* error) {
  auto given = [&](const char* name) { return std::find(seen.begin(), seen.end(), name) != seen.end(); };
  if (options.headless) {
    for (const char* live : {"--scale", "--shots", "--script-keys"})
      if (given(live)) {
        *error = std::string(live) + " is for the live window; it cannot go with --frames or --out";
        return false;
      }
  } else {
    for (const char* headless : {"--no-png", "--no-gif", "--overwrite"})
      if (given(headless)) {
        *error = std::string(headless) + " is for headless runs; it needs --out";
        return false;
      }
  }
  if (options.headless && options.outFolder.empty()) {
    for (const char* writing : {"--no-png", "--no-gif"})
      if (given(writing)) {
        *error = std::string(writing) + " is about the files of --out, and no --out is given";
        return false;
      }
    if (given("--overwrite") && options.videoPath.empty() && options.gifPath.empty()) {
      *error = "--overwrite is about the files of --out, --gif or --video, and none is given";
      return false;
    }
  }
  if (!options.outFolder.empty() && !options.writePngFrames && !options.writeGif) {
    *error = "--no-png with --no-gif would write nothing into --out; leave out --out to play without files";
    return false;
  }
  return true;
}

// A number option's value; false with the reason when it is out of range.
bool SetNumber(const std::string& arg, const std::string& text, PreviewOptions* options, std::string* error) {
  int64_t number = 0;
  if (arg == "--frames") {
    if (!ParseInteger(text, 1, kMaxFrames, &number)) {
      *error = "--frames: expected a number of frames from 1 to 1000000, found '" + text + "'";
      return false;
    }
    options->frames = number;
    options->headless = true;
  } else if (arg == "--from-frame") {
    if (!ParseInteger(text, 0, kMaxFrames, &number)) {
      *error = "--from-frame: expected a frame number from 0 to 1000000, found '" + text + "'";
      return false;
    }
    options->fromFrame = number;
  } else if (arg == "--seed") {
    if (!ParseInteger(text, 0, UINT32_MAX, &number)) {
      *error = "--seed: expected a number from 0 to 4294967295, found '" + text + "'";
      return false;
    }
    options->seed = static_cast<uint32_t>(number);
  } else if (arg == "--export-scale") {
    if (!ParseExportScale(text, &options->exportScale)) {
      *error = "--export-scale: expected a fraction from 0.01 to 1, such as 0.5 (exports are made smaller, never "
               "larger), found '" + text + "'";
      return false;
    }
  } else if (arg == "--export-fps") {
    if (!ParseInteger(text, 1, kMaxExportRate, &number)) {
      *error = "--export-fps: expected a whole number of frames a second from 1 to " + std::to_string(kMaxExportRate) +
               " (the filter runs about 23.8), found '" + text + "'";
      return false;
    }
    options->exportRate = static_cast<int>(number);
  } else if (!ParseScale(text, &options->scale)) {  // --scale
    *error = "--scale: expected 1 to 8, or a fraction such as 0.5, found '" + text + "'";
    return false;
  }
  return true;
}

bool TakesValue(const std::string& arg) {
  for (const char* option : {"--frames", "--from-frame", "--seed", "--scale", "--out", "--video", "--gif",
                             "--export-scale", "--export-fps", "--plugin", "--archive", "--shots", "--script-keys"})
    if (arg == option) return true;
  return false;
}

// The value of an option that takes one; false with the reason.
bool SetValue(const std::string& arg, const std::string& text, PreviewOptions* options, std::string* error) {
  if (arg == "--frames" || arg == "--from-frame" || arg == "--seed" || arg == "--scale" || arg == "--export-scale" ||
      arg == "--export-fps")
    return SetNumber(arg, text, options, error);
  if (arg == "--out") {
    options->outFolder = text;
    if (options->outFolder.empty()) {
      *error = "--out: expected a folder";
      return false;
    }
    options->headless = true;
  } else if (arg == "--video") {
    // A video named .gif is the GIF export, as --gif makes it.
    if (EndsWith(text, ".gif")) {
      if (!options->gifPath.empty()) {
        *error = "a GIF is named twice (--gif, or a --video ending in .gif); give one";
        return false;
      }
      options->gifPath = text;
    } else if (!IsVideoFileName(text)) {
      *error = "--video: expected a file name ending in one of " + VideoExtensions() +
               ", gif (its format follows the ending), found '" + text + "'";
      return false;
    } else {
      options->videoPath = text;
    }
    options->headless = true;
  } else if (arg == "--gif") {
    if (!EndsWith(text, ".gif")) {
      *error = "--gif: expected a file name ending in .gif, found '" + text + "'";
      return false;
    }
    if (!options->gifPath.empty()) {
      *error = "a GIF is named twice (--gif, or a --video ending in .gif); give one";
      return false;
    }
    options->gifPath = text;
    options->headless = true;
  } else if (arg == "--plugin") {
    options->modulePath = text;
  } else if (arg == "--archive") {
    options->archiveFolder = text;
  } else if (arg == "--shots") {
    options->screenshotFolder = text;
  } else {  // --script-keys
    return ParseScriptedKeys(text, &options->scriptedKeys, error);
  }
  return true;
}

// An option without a value; false when arg is none.
bool SetFlag(const std::string& arg, PreviewOptions* options) {
  if (arg == "--help" || arg == "-h") options->help = true;
  else if (arg == "--version") options->version = true;
  else if (arg == "--no-png") options->writePngFrames = false;
  else if (arg == "--no-gif") options->writeGif = false;
  else if (arg == "--overwrite") options->overwrite = true;
  else if (arg == "--strict") options->strict = true;
  else if (arg == "--check") options->checkOnly = true;
  else if (arg == "--commands") options->listCommands = true;
  else if (arg == "--verbose" || arg == "-v") options->verbose = true;
  else return false;
  return true;
}

}  // namespace

bool ParsePreviewOptions(const std::vector<std::string>& args, PreviewOptions* options, std::string* error) {
  std::vector<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') seen.push_back(arg);
    if (SetFlag(arg, options)) continue;
    if (TakesValue(arg)) {
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      if (!SetValue(arg, args[++i], options, error)) return false;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      *error = "unknown option " + arg;
      return false;
    } else if (options->scenePath.empty()) {
      options->scenePath = arg;
    } else {
      *error = "only one scene can be played at a time (found '" + options->scenePath + "' and '" + arg + "')";
      return false;
    }
  }
  if (options->listCommands) return CheckCommandListing(seen, error);
  return CheckExportOptions(seen, *options, error) && CheckModeOptions(seen, *options, error);
}

std::string PreviewVersion() { return std::string("snow-preview ") + SNOW_VERSION; }

std::string PreviewUsage() {
  return R"(usage: snow-preview [OPTIONS] [SCENE]

Plays a scene through the emulated engine and the snow filter module.
Without SCENE, plays the bundled default scene.

Live window (the default):
)" +
         KeysUsage() + R"(  --scale N          show the screen N times larger (1 to 8), or smaller
                     (a fraction such as 0.5); a display too small for it
                     shrinks the window to fit
  --shots DIR        where screenshots go (default: the current folder)
  --script-keys L    press keys by itself: L is TIME_MS:KEY,... counted from
                     the moment the window opens, e.g. 1500:s,1600:q

Headless:
  --frames N         play N frames (default: the length of the scene's waits)
  --out DIR          write DIR/frame-NNNN.png and DIR/run.gif
  --no-png, --no-gif leave the frames or the animation out
  --gif FILE         also write the run as an animated GIF at FILE
  --video FILE       also write the run as a video: FILE.mp4, .mkv or .mov
                     (H.264), FILE.webm (VP9), or FILE.gif (as --gif)
  --export-scale S   make the --gif and --video pictures S times the
                     screen's size (0.01 to 1, such as 0.5), each pixel the
                     mean of the screen area it covers
  --export-fps N     keep every k-th frame in the --gif and --video for the
                     rate nearest N a second (1 to 24; the filter runs 23.8,
                     so 12 keeps every 2nd frame, 11.9 a second), each shown
                     for k frames' time
  --overwrite        replace the frames and run.gif of an earlier run in DIR,
                     and an earlier GIF or video (without it, they are
                     refused)

Both:
  --from-frame N     start at frame N of the scene: the frames before it are
                     played at once, unseen (headless, the first file is then
                     frame N + 1 of the scene)
  --plugin PATH      load this build of the module (default: revi.vov next
                     to this program)
  --archive DIR      look up images here instead of the scene's archive
  --seed N           the engine's random seed (overrides the scene's)
  --strict           a command that returns FILTER_ERROR, or a warning,
                     fails the run (exit code 3)
  --check            play the scene through the filter without drawing a
                     frame and report every error and warning of a run
  --verbose, -v      show the engine's own messages after each command
                     (the notes of a failed command show them anyway)
  --commands         print the filter commands the scene sends, in order,
                     with the frame and time of each and every variable
                     resolved, to copy into the game's script; plays nothing
  --version          print the version and exit

Exit codes: 0 success, 1 run failure (module, display, output files),
2 usage error, 3 scene error.
)";
}

}  // namespace preview
