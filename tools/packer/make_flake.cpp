#include "tools/packer/make_flake.h"

#include <filesystem>
#include <optional>

#include "tools/flakes/flake_files.h"
#include "tools/packer/pack_run.h"
#include "tools/packer/pending_file.h"

namespace packer {

std::string FlakePngPath(const std::string& recordPath) {
  return std::filesystem::path(recordPath).replace_extension(".png").string();
}

int MakeFlakeFiles(const PackOptions& options, std::ostream& out, std::ostream& err) {
  const FlakeShape shape = *options.makeShape;
  const int32_t size = options.makeSize;
  const std::string output = options.output.empty() ? DefaultFlakeOutputPath(shape, size) : options.output;
  const std::string pngPath = options.writePng ? FlakePngPath(output) : std::string();
  std::string error;
  if (options.writePng && pngPath == output) {
    err << kProgram << output << ": the record and its PNG would be the same file; name the record NAME"
        << kRecordExtension << "\n";
    return kExitOutputError;
  }
  for (const std::string& path : {output, pngPath}) {
    if (!path.empty() && !CheckOutputPath(path, &error)) {
      err << kProgram << error << "\n";
      return kExitOutputError;
    }
  }

  // Within the size limits a record always takes the flake.
  const std::optional<vengine::EncodedAlphaImage> encoded = EncodeFlake(shape, size);
  if (!encoded) {
    err << kProgram << output << ": a " << size << " px flake does not fit an image record\n";
    return kExitInputError;
  }
  std::optional<PendingFile> record = PendingFile::Write(output, encoded->record, &error);
  if (!record) {
    err << kProgram << error << "\n";
    return kExitOutputError;
  }
  if (!record->LeftoversNote().empty()) err << kProgram << "note: " << record->LeftoversNote() << "\n";
  int checkExit = kExitSuccess;
  if (options.check && !ReadBackAndCheck(*record, *encoded, size, size, err, &checkExit)) return checkExit;

  // The PNG is encoded here and written as bytes, so that a failed write
  // says why.
  auto writePng = [&]() -> std::optional<PendingFile> {
    const std::optional<std::vector<uint8_t>> bytes = FlakePngBytes(*encoded, size, &error);
    if (!bytes) return std::nullopt;
    return PendingFile::Write(pngPath, *bytes, &error);
  };
  std::optional<PendingFile> png = options.writePng ? writePng() : std::nullopt;
  if (png && !png->LeftoversNote().empty()) err << kProgram << "note: " << png->LeftoversNote() << "\n";
  if (options.writePng && !png) {
    err << kProgram << error << "\n";
    return kExitOutputError;
  }
  if (!record->Commit(&error) || (png && !png->Commit(&error))) {
    err << kProgram << error << "\n";
    return kExitOutputError;
  }
  WarnIfNotLoadable(output, err);
  if (!options.quiet) {
    out << output << (options.writePng ? " and " + pngPath : std::string()) << ": " << size << "x" << size << " "
        << FlakeShapeName(shape) << " flake, " << encoded->record.size() << " bytes"
        << (options.check ? ", checked" : "") << "\n";
  }
  return kExitSuccess;
}

}  // namespace packer
