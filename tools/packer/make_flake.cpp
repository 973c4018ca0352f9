#include "tools/packer/make_flake.h"

#include <filesystem>
#include <optional>

#include "engine/png_images.h"
#include "tools/packer/flake_shapes.h"
#include "tools/packer/pack_run.h"
#include "tools/packer/pending_file.h"

namespace packer {

std::string DefaultFlakeOutputPath(FlakeShape shape, int32_t size) {
  return FlakeShapeName(shape) + std::to_string(size) + kRecordExtension;
}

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

  const std::vector<uint8_t> alpha = DrawFlake(shape, size);
  // Within the size limits a record always takes the flake.
  const std::optional<vengine::EncodedAlphaImage> encoded = vengine::EncodeAlphaRecord(alpha.data(), size, size);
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

  // The PNG holds what the record decodes to, not the drawing before the
  // record's levels: packed again (its brightness is the alpha) it gives
  // the same record, and it shows what the filter will draw.
  const vengine::PngImage picture{size, size, 1, encoded->quantised, false};
  // The PNG is encoded here and written as bytes, so that a failed write
  // says why.
  auto writePng = [&]() -> std::optional<PendingFile> {
    const std::optional<std::vector<uint8_t>> bytes = vengine::EncodePng(picture, &error);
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
