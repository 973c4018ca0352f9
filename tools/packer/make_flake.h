// snow-pack --make: draws one of the usual flakes and writes it as an image
// record, and as a PNG too when asked.
#ifndef SNOW_PACKER_MAKE_FLAKE_H
#define SNOW_PACKER_MAKE_FLAKE_H

#include <ostream>
#include <string>

#include "tools/flakes/flake_files.h"
#include "tools/packer/pack_options.h"

namespace packer {

// The PNG beside a record: OUTPUT with .png.
std::string FlakePngPath(const std::string& recordPath);

// Both files are written under temporary names and renamed into place only
// when both are complete (and the record checked, with --check).
int MakeFlakeFiles(const PackOptions& options, std::ostream& out, std::ostream& err);

}  // namespace packer

#endif
