// snow-pack: packs PNG images into the engine's image records for the snow
// filter. See PackUsage() (snow-pack --help).
#include <iostream>
#include <string>
#include <vector>

#include "tools/files/out_of_memory.h"
#include "tools/packer/pack_options.h"
#include "tools/packer/pack_run.h"

int main(int argc, char** argv) {
  return tool_files::RunOrReportOutOfMemory("snow-pack", packer::kExitInputError, [&] {
    return packer::RunPacker(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  });
}
