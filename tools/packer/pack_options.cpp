#include "tools/packer/pack_options.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace packer {

namespace {

constexpr std::array<std::pair<const char*, vengine::AlphaSource>, 6> kAlphaSourceNames = {{
    {"auto", vengine::AlphaSource::Auto},
    {"alpha", vengine::AlphaSource::Alpha},
    {"luma", vengine::AlphaSource::Luma},
    {"red", vengine::AlphaSource::Red},
    {"green", vengine::AlphaSource::Green},
    {"blue", vengine::AlphaSource::Blue},
}};

bool Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

// Splits "--name=value" into its two halves; other words are left whole.
std::pair<std::string, std::optional<std::string>> SplitInlineValue(const std::string& word) {
  if (word.rfind("--", 0) != 0) return {word, std::nullopt};
  const size_t equals = word.find('=');
  if (equals == std::string::npos) return {word, std::nullopt};
  return {word.substr(0, equals), word.substr(equals + 1)};
}

std::optional<int32_t> ParseFlakeSize(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < kMinFlakeSize || value > kMaxFlakeSize) return std::nullopt;
  return static_cast<int32_t>(value);
}

// --make draws a flake instead of reading a PNG: the options about reading
// one, and those of folder mode, have no meaning with it.
bool CheckMakeOptions(const PackOptions& parsed, const std::vector<std::string>& inputs,
                      const std::vector<std::string>& seen, std::string* error) {
  auto given = [&](const char* name) {
    for (const std::string& word : seen)
      if (word == name) return true;
    return false;
  };
  if (!parsed.MakeMode()) {
    if (given("--size")) return Fail(error, "--size is the size of a flake that --make draws; it needs --make");
    if (given("--png")) return Fail(error, "--png writes a flake that --make draws as a PNG too; it needs --make");
    return true;
  }
  if (!given("--size")) return Fail(error, "--make needs --size N (" + std::to_string(kMinFlakeSize) + " to " +
                                               std::to_string(kMaxFlakeSize) + " pixels)");
  for (const char* reading : {"--dir", "--out", "--alpha-from", "--invert"})
    if (given(reading)) return Fail(error, std::string(reading) + " is about reading PNG files; it does not go with --make");
  if (!inputs.empty()) return Fail(error, "--make draws the flake and reads no input (got " + inputs.front() + ")");
  return true;
}

}  // namespace

std::optional<vengine::AlphaSource> ParseAlphaSource(const std::string& text) {
  for (const auto& [name, source] : kAlphaSourceNames) {
    if (text == name) return source;
  }
  return std::nullopt;
}

const char* AlphaSourceName(vengine::AlphaSource source) {
  for (const auto& [name, value] : kAlphaSourceNames) {
    if (value == source) return name;
  }
  return "?";
}

std::string AlphaSourceNames() {
  std::string names;
  for (const auto& entry : kAlphaSourceNames) names += (names.empty() ? "" : ", ") + std::string(entry.first);
  return names;
}

namespace {

bool TakesValue(const std::string& name) {
  return name == "-o" || name == "--output" || name == "--dir" || name == "--out" || name == "--alpha-from" ||
         name == "--make" || name == "--size";
}

// An option without a value; false when name is none.
bool SetFlag(const std::string& name, PackOptions* parsed) {
  if (name == "-h" || name == "--help") parsed->help = true;
  else if (name == "--version") parsed->version = true;
  else if (name == "--invert") parsed->invert = true;
  else if (name == "--check") parsed->check = true;
  else if (name == "-q" || name == "--quiet") parsed->quiet = true;
  else if (name == "--png") parsed->writePng = true;
  else return false;
  return true;
}

// The value of an option that takes one (TakesValue); false with the reason.
bool SetValue(const std::string& name, const std::string& value, PackOptions* parsed, std::string* error) {
  if (name == "-o" || name == "--output") {
    parsed->output = value;
  } else if (name == "--dir") {
    parsed->inputDir = value;
  } else if (name == "--out") {
    parsed->outputDir = value;
  } else if (name == "--make") {
    parsed->makeShape = ParseFlakeShape(value);
    if (!parsed->makeShape) return Fail(error, "--make must be one of " + FlakeShapeNames() + " (not \"" + value + "\")");
  } else if (name == "--size") {
    const std::optional<int32_t> size = ParseFlakeSize(value);
    if (!size) {
      return Fail(error, "--size must be a whole number of pixels from " + std::to_string(kMinFlakeSize) + " to " +
                             std::to_string(kMaxFlakeSize) + " (not \"" + value + "\")");
    }
    parsed->makeSize = *size;
  } else {  // --alpha-from
    const std::optional<vengine::AlphaSource> source = ParseAlphaSource(value);
    if (!source) {
      return Fail(error, "--alpha-from must be one of " + AlphaSourceNames() + " (not \"" + value + "\")");
    }
    parsed->alphaSource = *source;
  }
  return true;
}

// The inputs and outputs of a single image or a folder, once the options
// are read.
bool CheckInputs(PackOptions* parsed, const std::vector<std::string>& inputs, std::string* error) {
  if (parsed->FolderMode() || !parsed->outputDir.empty()) {
    if (parsed->inputDir.empty()) return Fail(error, "--out needs --dir");
    if (parsed->outputDir.empty()) return Fail(error, "--dir needs --out");
    if (!parsed->output.empty()) return Fail(error, "-o is for a single image; with --dir use --out");
    if (!inputs.empty()) return Fail(error, "--dir takes no input file (got " + inputs.front() + ")");
  } else {
    if (inputs.empty()) return Fail(error, "no input PNG given");
    if (inputs.size() > 1) return Fail(error, "one input PNG at a time (use --dir for a folder)");
    parsed->input = inputs.front();
  }
  return true;
}

}  // namespace

bool ParsePackOptions(const std::vector<std::string>& args, PackOptions* options, std::string* error) {
  PackOptions parsed;
  std::vector<std::string> inputs;
  std::vector<std::string> seen;  // the options given, without their values
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (optionsEnded || args[i].empty() || args[i][0] != '-' || args[i] == "-") {
      inputs.push_back(args[i]);
      continue;
    }
    const auto [name, inlineValue] = SplitInlineValue(args[i]);
    seen.push_back(name);
    if (inlineValue && !TakesValue(name)) return Fail(error, name + " takes no value");
    if (name == "--") {
      optionsEnded = true;
    } else if (TakesValue(name)) {
      // The value: after '=' or the next word.
      std::string value;
      if (inlineValue) value = *inlineValue;
      else if (i + 1 < args.size()) value = args[++i];
      if (value.empty()) return Fail(error, name + " needs a value");
      if (!SetValue(name, value, &parsed, error)) return false;
    } else if (!SetFlag(name, &parsed)) {
      return Fail(error, "unknown option " + name);
    }
  }
  if (parsed.help || parsed.version) {
    *options = parsed;
    return true;
  }
  if (!CheckMakeOptions(parsed, inputs, seen, error)) return false;
  if (!parsed.MakeMode() && !CheckInputs(&parsed, inputs, error)) return false;
  *options = parsed;
  return true;
}

std::string PackUsage() {
  return R"(Usage: snow-pack [options] INPUT.png [-o OUTPUT.alpha]
       snow-pack [options] --dir IN_DIR --out OUT_DIR
       snow-pack --make SHAPE --size N [-o OUTPUT.alpha] [--png] [--check]

Packs PNG images into the engine's image records (NAME.alpha), the alpha
bitmaps that the snow filter loads as flake images and region masks, or
draws the usual flakes itself.

  -o, --output FILE   the record to write (default: INPUT with .alpha)
  --dir IN_DIR        pack every .png file in IN_DIR ...
  --out OUT_DIR       ... into OUT_DIR/NAME.alpha (created if missing)
  --alpha-from SRC    which channel becomes alpha: auto (default), alpha,
                      luma, red, green or blue. auto takes the alpha channel
                      when the image has one (also a palette's transparency),
                      otherwise the brightness; luma is
                      (299 R + 587 G + 114 B) / 1000
  --invert            use 255 - alpha (dark = opaque)
  --check             decode each written record again through the filter's
                      own loader and compare it byte for byte with the packed
                      alpha; a record that differs is not kept
  --make SHAPE        draw a flake instead of reading a PNG: round (opaque,
                      its edge smoothed), soft (fading out from the centre)
                      or crystal (six arms with branches)
  --size N            the flake's width and height, )" + std::to_string(kMinFlakeSize) + " to " +
         std::to_string(kMaxFlakeSize) + R"( pixels
                      (default output: SHAPEN.alpha, e.g. crystal24.alpha)
  --png               also write the flake as a grey PNG beside the record
                      (OUTPUT with .png): white where the flake is opaque,
                      holding exactly the alpha that the record decodes to
  -q, --quiet         print errors only
  -h, --help          this text
  --version           print the version and exit

PNG files of any colour type (grey, grey + alpha, RGB, RGBA, palette with or
without transparency) and bit depth are read. Alpha values that the record's
code cannot hold become the nearest one it can (0, 255 or one of the 100
ramp levels); the report says how many pixels moved and by how much.

Each record is written to a temporary file beside it and renamed into place
when it is complete, so a failure never leaves a partial record behind. An
existing output must be a regular file: a folder, a device, a FIFO, a socket
or a symbolic link is refused, and so is a folder that takes no new files,
before the image is read.

Exit codes:
  0  every image was packed (and checked)
  1  an input is missing, not a PNG, broken, too large (at most 16384 pixels
     a side, 2^26 pixels in all) or lacks the channel asked for
  2  the command line is wrong
  3  an output file or folder cannot be written
  4  --check: the filter does not load the record as the packed alpha
With --dir every image is tried; the exit code is that of the first failure.
)";
}

}  // namespace packer
