// The usual snow flakes, drawn as alpha bitmaps, so that a script author
// needs no drawing program for them.
//
//   round    a disc, opaque to its edge, the edge anti-aliased over a pixel
//   soft     a disc whose alpha falls off from a bright core to nothing
//   crystal  six arms with side branches around a small hexagon
//
// Every shape is drawn from the distances |dx|, |dy| to the image's centre,
// so it is mirror-symmetric left to right and top to bottom to the last
// bit, and the six arms of the crystal follow the same rule turned by 60
// degrees.
#ifndef SNOW_TOOL_FLAKES_FLAKE_SHAPES_H
#define SNOW_TOOL_FLAKES_FLAKE_SHAPES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace packer {

enum class FlakeShape { Round, Soft, Crystal };

// Below 3 pixels no shape is left; above 1024 no screen takes the flake
// (the filter needs a flake smaller than the screen).
constexpr int32_t kMinFlakeSize = 3;
constexpr int32_t kMaxFlakeSize = 1024;

// "round", "soft", "crystal".
std::optional<FlakeShape> ParseFlakeShape(const std::string& name);
const char* FlakeShapeName(FlakeShape shape);
// "round, soft, crystal": every name, for messages.
std::string FlakeShapeNames();

// size * size alpha bytes, rows from the top. size must lie in
// kMinFlakeSize..kMaxFlakeSize.
std::vector<uint8_t> DrawFlake(FlakeShape shape, int32_t size);

}  // namespace packer

#endif
