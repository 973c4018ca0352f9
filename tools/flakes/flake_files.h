// The usual flakes as the bytes of their files: the image record, and the
// PNG of what that record decodes to. snow-pack --make writes them; the
// previewer's panel makes them into a scene's archive folder.
#ifndef SNOW_TOOL_FLAKES_FLAKE_FILES_H
#define SNOW_TOOL_FLAKES_FLAKE_FILES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "tools/flakes/flake_shapes.h"

namespace packer {

// The extension of an image record, which the archive finds.
constexpr const char* kRecordExtension = ".alpha";

// The flake's name as --make gives it: "crystal24" for crystal at 24 px.
std::string FlakeName(FlakeShape shape, int32_t size);
// "crystal24.alpha" for --make crystal --size 24.
std::string DefaultFlakeOutputPath(FlakeShape shape, int32_t size);

// The flake drawn and encoded; null for a size a record does not take
// (none within kMinFlakeSize..kMaxFlakeSize).
std::optional<vengine::EncodedAlphaImage> EncodeFlake(FlakeShape shape, int32_t size);

// The PNG of the flake as its record decodes to (its brightness is the
// alpha): packed again it gives the same record, and it shows what the
// filter will draw. Null with the reason when it cannot be encoded.
std::optional<std::vector<uint8_t>> FlakePngBytes(const vengine::EncodedAlphaImage& flake, int32_t size,
                                                  std::string* error);

}  // namespace packer

#endif
