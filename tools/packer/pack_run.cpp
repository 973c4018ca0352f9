#include "tools/packer/pack_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "engine/archive_names.h"
#include "engine/image_archive.h"
#include "tools/packer/make_flake.h"
#include "tools/packer/pack_image.h"
#include "tools/packer/pack_report.h"
#include "tools/packer/pending_file.h"
#include "tools/packer/record_check.h"

namespace fs = std::filesystem;

namespace packer {

namespace {

bool IsPngFileName(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

void WarnIfNotLoadable(const std::string& output, std::ostream& err) {
  const fs::path path(output);
  if (path.extension() != kRecordExtension) {
    err << kProgram << "warning: " << output << ": the archive only finds records named NAME"
        << kRecordExtension << "\n";
    return;
  }
  const std::string name = path.stem().string();
  std::string why;
  if (!vengine::IsSafeImageName(name.c_str(), &why)) {
    err << kProgram << "warning: " << output << ": scripts cannot load \"" << name << "\": " << why << "\n";
  }
}

bool CheckOutputPath(const std::string& output, std::string* error) {
  struct stat status {};
  if (::lstat(output.c_str(), &status) == 0) {
    if (S_ISLNK(status.st_mode)) {
      *error = output + ": is a symbolic link; snow-pack replaces only regular files (name the link's target)";
      return false;
    }
    if (S_ISDIR(status.st_mode)) {
      *error = output + ": is a folder";
      return false;
    }
    if (!S_ISREG(status.st_mode)) {
      *error = output + ": is not a regular file (a device, FIFO or socket); snow-pack writes only regular files";
      return false;
    }
  }
  fs::path folder = fs::path(output).parent_path();
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *error = output + ": cannot write in " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ReadBackAndCheck(const PendingFile& pending, const vengine::EncodedAlphaImage& encoded, int32_t width,
                      int32_t height, std::ostream& err, int* exitCode) {
  std::vector<uint8_t> written;
  std::string error;
  if (!vengine::ReadWholeFile(pending.TempPath(), vengine::kMaxRecordFileSize, &written, &error)) {
    err << kProgram << pending.FinalPath() << ": cannot read the record back: " << error << "\n";
    *exitCode = kExitOutputError;
    return false;
  }
  if (!CheckRecordThroughFilter(written, width, height, encoded.quantised, &error)) {
    err << kProgram << pending.FinalPath() << ": check failed: " << error << "; nothing written\n";
    *exitCode = kExitCheckFailed;
    return false;
  }
  return true;
}

std::string DefaultOutputPath(const std::string& input) {
  return fs::path(input).replace_extension(kRecordExtension).string();
}

int PackOneImage(const std::string& input, const std::string& output, const PackOptions& options,
                 std::ostream& out, std::ostream& err) {
  std::string error;
  if (SameFile(input, output)) {
    err << kProgram << output << ": is the input itself; give another output\n";
    return kExitOutputError;
  }
  if (!CheckOutputPath(output, &error)) {
    err << kProgram << error << "\n";
    return kExitOutputError;
  }
  const std::optional<PackedImage> packed = PackPngImage(input, options.alphaSource, options.invert, &error);
  if (!packed) {
    err << kProgram << error << "\n";
    return kExitInputError;
  }
  std::optional<PendingFile> pending = PendingFile::Write(output, packed->encoded.record, &error);
  if (!pending) {
    err << kProgram << error << "\n";
    return kExitOutputError;
  }
  if (!pending->LeftoversNote().empty()) err << kProgram << "note: " << pending->LeftoversNote() << "\n";
  int checkExit = kExitSuccess;
  if (options.check && !ReadBackAndCheck(*pending, packed->encoded, packed->width, packed->height, err, &checkExit))
    return checkExit;
  if (!pending->Commit(&error)) {
    err << kProgram << error << "\n";
    return kExitOutputError;
  }
  WarnIfNotLoadable(output, err);
  if (const std::string flat = FlatChannelWarning(input, *packed, options); !flat.empty())
    err << kProgram << "warning: " << flat << "\n";
  if (!options.quiet) {
    out << FormatPackReport(input, output, *packed, options) << (options.check ? ", checked" : "") << "\n";
  }
  return kExitSuccess;
}

int PackFolder(const PackOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(options.inputDir, ec)) {
    err << kProgram << options.inputDir << ": not a folder" << (ec ? ": " + ec.message() : std::string()) << "\n";
    return kExitInputError;
  }
  std::vector<fs::path> inputs;
  fs::directory_iterator it(options.inputDir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (IsPngFileName(it->path()) && it->is_regular_file()) inputs.push_back(it->path());
  }
  if (ec) {
    err << kProgram << options.inputDir << ": cannot list: " << ec.message() << "\n";
    return kExitInputError;
  }
  if (inputs.empty()) {
    err << kProgram << options.inputDir << ": no .png files\n";
    return kExitInputError;
  }
  std::sort(inputs.begin(), inputs.end());
  fs::create_directories(options.outputDir, ec);
  if (ec || !fs::is_directory(options.outputDir)) {
    err << kProgram << options.outputDir << ": cannot make the output folder"
        << (ec ? ": " + ec.message() : std::string(": not a folder")) << "\n";
    return kExitOutputError;
  }

  int exitCode = kExitSuccess;
  size_t failures = 0;
  std::map<std::string, std::string> packedFrom;  // output path -> input path
  for (const fs::path& input : inputs) {
    const std::string output = (fs::path(options.outputDir) / input.stem()).string() + kRecordExtension;
    int result;
    const auto earlier = packedFrom.find(output);
    if (earlier != packedFrom.end()) {
      err << kProgram << input.string() << ": would replace " << output << ", packed from " << earlier->second
          << "\n";
      result = kExitInputError;
    } else {
      packedFrom.emplace(output, input.string());
      result = PackOneImage(input.string(), output, options, out, err);
    }
    if (result != kExitSuccess) {
      ++failures;
      if (exitCode == kExitSuccess) exitCode = result;
    }
  }
  if (!options.quiet || failures > 0) {
    (failures > 0 ? err : out) << kProgram << "packed " << inputs.size() - failures << " of " << inputs.size()
                               << (inputs.size() == 1 ? " image" : " images") << " into " << options.outputDir
                               << (failures > 0 ? "; " + std::to_string(failures) + " failed" : std::string())
                               << "\n";
  }
  return exitCode;
}

int RunPacker(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  PackOptions options;
  std::string error;
  if (!ParsePackOptions(args, &options, &error)) {
    err << kProgram << error << " (see snow-pack --help)\n";
    return kExitUsage;
  }
  if (options.help) {
    out << PackUsage();
    return kExitSuccess;
  }
  if (options.version) {
    out << "snow-pack " << SNOW_VERSION << "\n";
    return kExitSuccess;
  }
  if (options.MakeMode()) return MakeFlakeFiles(options, out, err);
  if (options.FolderMode()) return PackFolder(options, out, err);
  const std::string output = options.output.empty() ? DefaultOutputPath(options.input) : options.output;
  return PackOneImage(options.input, output, options, out, err);
}

}  // namespace packer
