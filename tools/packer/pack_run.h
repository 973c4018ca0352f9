// snow-pack's work: one image or a folder of them, with reports on out and
// errors on err.
#ifndef SNOW_PACKER_PACK_RUN_H
#define SNOW_PACKER_PACK_RUN_H

#include <ostream>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "tools/flakes/flake_files.h"
#include "tools/packer/pack_options.h"
#include "tools/packer/pending_file.h"

namespace packer {

// What every message starts with (the extension that the archive finds,
// kRecordExtension, is in flake_files.h).
constexpr const char* kProgram = "snow-pack: ";

// The whole program: argv[1..] in, an exit code (ExitCode) out.
int RunPacker(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Packs input into the record file output (checking it if asked).
int PackOneImage(const std::string& input, const std::string& output, const PackOptions& options,
                 std::ostream& out, std::ostream& err);

// Packs every .png file of options.inputDir into options.outputDir.
int PackFolder(const PackOptions& options, std::ostream& out, std::ostream& err);

// Whether the output may be written, asked before any work is done: an
// existing output must be a regular file (a device, FIFO or socket is never
// replaced by one, nor is a symbolic link, which the rename would replace
// rather than its target), and its folder must take new files.
bool CheckOutputPath(const std::string& output, std::string* error);

// Script authors load a record by its name without the extension; warns on
// err when the archive would never find this file under any name.
void WarnIfNotLoadable(const std::string& output, std::ostream& err);

// --check: reads the written (not yet committed) record back from the disk
// and loads it through the filter's own code. False, with the message on
// err and the exit code set, when it cannot be read or differs.
bool ReadBackAndCheck(const PendingFile& pending, const vengine::EncodedAlphaImage& encoded, int32_t width,
                      int32_t height, std::ostream& err, int* exitCode);

// INPUT with its extension replaced by .alpha.
std::string DefaultOutputPath(const std::string& input);

}  // namespace packer

#endif
