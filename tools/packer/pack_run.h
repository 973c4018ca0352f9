// snow-pack's work: one image or a folder of them, with reports on out and
// errors on err.
#ifndef SNOW_PACKER_PACK_RUN_H
#define SNOW_PACKER_PACK_RUN_H

#include <ostream>
#include <string>
#include <vector>

#include "tools/packer/pack_options.h"

namespace packer {

// The whole program: argv[1..] in, an exit code (ExitCode) out.
int RunPacker(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Packs input into the record file output (checking it if asked).
int PackOneImage(const std::string& input, const std::string& output, const PackOptions& options,
                 std::ostream& out, std::ostream& err);

// Packs every .png file of options.inputDir into options.outputDir.
int PackFolder(const PackOptions& options, std::ostream& out, std::ostream& err);

// INPUT with its extension replaced by .alpha.
std::string DefaultOutputPath(const std::string& input);

}  // namespace packer

#endif
