#include "support/filter_invariants.h"

#include <algorithm>
#include <bitset>
#include <sstream>

#include "layers/coverage_summary.h"

namespace {

constexpr uint32_t kReservedBits = 0x7FFF0000u;  // bits 16 to 30

std::string Layer(int32_t k) { return "layer " + std::to_string(k); }

// The part of a layer's region rectangle that lies on the screen, in
// screen coordinates: [x0, x1) x [y0, y1); empty when x0 >= x1 or y0 >= y1.
struct OnScreen {
  int64_t x0, x1, y0, y1;
};

OnScreen RegionOnScreen(const SnowLayer& layer, const FilterState& s) {
  OnScreen part;
  part.x0 = std::max<int64_t>(layer.regionX, 0);
  part.y0 = std::max<int64_t>(layer.regionY, 0);
  part.x1 = std::min<int64_t>(int64_t{layer.regionX} + layer.regionWidth, s.width);
  part.y1 = std::min<int64_t>(int64_t{layer.regionY} + layer.regionHeight, s.height);
  return part;
}

std::string CheckShownLayers(const FilterState& s) {
  if ((s.shownLayers & ~kCoverageLayerBits) != 0) {
    std::ostringstream out;
    out << "shownLayers 0x" << std::hex << s.shownLayers << " has bits above bit 15";
    return out.str();
  }
  const int32_t bits = static_cast<int32_t>(std::bitset<32>(s.shownLayers).count());
  if (bits != s.shownLayerCount)
    return "shownLayerCount " + std::to_string(s.shownLayerCount) + " but shownLayers has " +
           std::to_string(bits) + " bits set";
  return {};
}

std::string CheckGroups(const FilterState& s) {
  int64_t total = 0;
  for (int32_t k = 0; k < kLayerCount; ++k) {
    const SnowLayer& layer = gLayers[k];
    if (layer.groupCount < 0 || layer.groupCount > kGroupsPerLayer)
      return Layer(k) + ": groupCount " + std::to_string(layer.groupCount) + " outside 0 to 16";
    int64_t sum = 0;
    for (int32_t g = 0; g < layer.groupCount; ++g) {
      const std::string group = Layer(k) + " group " + std::to_string(g);
      const int32_t size = layer.groupSize[g];
      // The flake walk moves on to the next group only after a flake of
      // this one: an empty group in use would end the walk early.
      if (size < 1) return group + ": in use with groupSize " + std::to_string(size);
      if (layer.groupFlakes[g] == nullptr) return group + ": in use without flakes";
      const uint64_t bytes = static_cast<uint64_t>(size) * sizeof(Flake);
      const uint32_t block = AlignedBlockSize(layer.groupFlakes[g]);
      if (block != bytes)
        return group + ": block of " + std::to_string(block) + " bytes for " + std::to_string(size) +
               " flakes";
      sum += size;
    }
    if (sum != layer.flakeCount)
      return Layer(k) + ": flakeCount " + std::to_string(layer.flakeCount) + " but its groups hold " +
             std::to_string(sum);
    total += layer.flakeCount;
  }
  if (total != s.totalFlakes)
    return "totalFlakes " + std::to_string(s.totalFlakes) + " but the layers hold " + std::to_string(total);
  return {};
}

std::string CheckRunState(const FilterState& s) {
  if (s.timerHandle != 0 && s.overlayBits == nullptr) return "timerHandle set without overlayBits";
  if (s.timerHandle == 0 && s.overlayBits != nullptr) return "overlayBits held while no timer runs";
  if (s.paused != 0 && s.paused != 1) return "paused is " + std::to_string(s.paused);
  if (s.mirrorBound != 0 && s.mirrorBound != 1) return "mirrorBound is " + std::to_string(s.mirrorBound);
  return {};
}

std::string CheckBlocks(const FilterState& s) {
  for (int32_t slot = 0; slot < kFlakeImageSlots; ++slot) {
    const FlakeImage& image = gFlakeImages[slot];
    if (image.alpha == nullptr) continue;
    const std::string name = "flake image " + std::to_string(slot);
    if (image.width <= 0 || image.height <= 0)
      return name + ": alpha held for a " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " image";
    const uint64_t bytes = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
    if (AlignedBlockSize(image.alpha) != bytes)
      return name + ": block of " + std::to_string(AlignedBlockSize(image.alpha)) + " bytes for " +
             std::to_string(image.width) + " x " + std::to_string(image.height);
  }
  bool anyMask = false;
  for (int32_t k = 0; k < kLayerCount; ++k) {
    const SnowLayer& layer = gLayers[k];
    if (layer.regionDefaulted != 0 && layer.regionDefaulted != 1)
      return Layer(k) + ": regionDefaulted is " + std::to_string(layer.regionDefaulted);
    if (layer.regionMask == nullptr) {
      if (layer.regionDefaulted != 0) return Layer(k) + ": default region without a mask";
      continue;
    }
    anyMask = true;
    if (layer.regionWidth <= 0 || layer.regionHeight <= 0)
      return Layer(k) + ": mask held for a " + std::to_string(layer.regionWidth) + " x " +
             std::to_string(layer.regionHeight) + " region";
    const uint64_t bytes = static_cast<uint64_t>(layer.regionWidth) * static_cast<uint64_t>(layer.regionHeight);
    if (AlignedBlockSize(layer.regionMask) != bytes)
      return Layer(k) + ": mask block of " + std::to_string(AlignedBlockSize(layer.regionMask)) +
             " bytes for a " + std::to_string(layer.regionWidth) + " x " + std::to_string(layer.regionHeight) +
             " region";
    if (layer.regionDefaulted != 0 &&
        (layer.regionX != 0 || layer.regionY != 0 || layer.regionWidth != s.width ||
         layer.regionHeight != s.height))
      return Layer(k) + ": default region that is not the whole screen";
  }
  if (s.coverage == nullptr) {
    if (anyMask) return "a layer holds a mask but there is no coverage map";
    return {};
  }
  const uint64_t words = static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.height);
  if (AlignedBlockSize(s.coverage) != words * 4u)
    return "coverage map block of " + std::to_string(AlignedBlockSize(s.coverage)) + " bytes for " +
           std::to_string(s.width) + " x " + std::to_string(s.height) + " pixels";
  return {};
}

std::string BitMessage(int32_t k, int64_t x, int64_t y, bool set, bool leftUnstamped) {
  std::ostringstream out;
  out << Layer(k) << ": coverage bit " << (set ? "set" : "clear") << " at pixel (" << x << ", " << y << ")";
  const SnowLayer& layer = gLayers[k];
  if (layer.regionMask == nullptr) {
    out << ", but the layer holds no mask";
    return out.str();
  }
  out << "; region " << layer.regionWidth << " x " << layer.regionHeight << " at (" << layer.regionX << ", "
      << layer.regionY << ")";
  const bool inside = x >= layer.regionX && y >= layer.regionY && x < int64_t{layer.regionX} + layer.regionWidth &&
                      y < int64_t{layer.regionY} + layer.regionHeight;
  if (!inside) {
    out << ", which does not hold the pixel";
  } else {
    const int64_t byte = (y - layer.regionY) * layer.regionWidth + (x - layer.regionX);
    out << ", mask byte " << static_cast<int>(layer.regionMask[byte]);
  }
  if (leftUnstamped) out << " (left unstamped by a failed command)";
  return out.str();
}

// The first pixel that holds bit k outside the part of the screen given.
std::string StrayBit(int32_t k, const FilterState& s, const OnScreen& part) {
  const size_t words = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  for (size_t i = 0; i < words; ++i) {
    if ((s.coverage[i] & (1u << k)) == 0) continue;
    const int64_t x = static_cast<int64_t>(i % s.width), y = static_cast<int64_t>(i / s.width);
    if (x >= part.x0 && x < part.x1 && y >= part.y0 && y < part.y1) continue;
    return BitMessage(k, x, y, true, false);
  }
  return "layer " + std::to_string(k) + ": coverage bits miscounted";
}

// Runs after CheckBlocks, so every mask and the map have the sizes their
// records give and may be read. One pass counts each layer's bits over the
// whole map; then each mask is laid over its region: inside, bit and mask
// byte must agree, and the bits counted there must be all the layer has.
std::string CheckCoverage(const FilterState& s, const UnstampedMasks* unstamped) {
  if (s.coverage == nullptr) return CoverageSummaryHeld() ? "a coverage summary without the map" : "";
  const size_t words = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  const uint32_t* map = s.coverage;

  int64_t bits[kLayerCount] = {};
  for (size_t i = 0; i < words; ++i) {
    const uint32_t word = map[i];
    if ((word & kReservedBits) != 0) {
      std::ostringstream out;
      out << "coverage word of pixel (" << i % s.width << ", " << i / s.width << ") is 0x" << std::hex << word
          << ": bits 16 to 30 must stay 0";
      return out.str();
    }
    for (uint32_t layerBits = word & kCoverageLayerBits; layerBits != 0; layerBits &= layerBits - 1u)
      ++bits[__builtin_ctz(layerBits)];
  }

  for (int32_t k = 0; k < kLayerCount; ++k) {
    const SnowLayer& layer = gLayers[k];
    const OnScreen part = RegionOnScreen(layer, s);
    if (layer.regionMask == nullptr) {
      if (bits[k] != 0) return StrayBit(k, s, OnScreen{0, 0, 0, 0});
      continue;
    }
    // A mask that a failed command left unstamped holds no bit at all.
    const bool leftUnstamped = unstamped != nullptr && unstamped->MayBeUnstamped(k);
    if (leftUnstamped && bits[k] == 0) continue;
    const uint32_t bit = 1u << k;
    int64_t inside = 0;
    for (int64_t y = part.y0; y < part.y1; ++y) {
      // Indices, not row pointers: a row's column 0 may lie far outside
      // the mask.
      const int64_t maskRow = (y - layer.regionY) * layer.regionWidth - layer.regionX;
      const int64_t row = y * s.width;
      for (int64_t x = part.x0; x < part.x1; ++x) {
        const bool wanted = layer.regionMask[maskRow + x] != 0;
        const bool set = (map[row + x] & bit) != 0;
        if (wanted != set) return BitMessage(k, x, y, set, leftUnstamped);
        inside += set;
      }
    }
    if (inside != bits[k]) return StrayBit(k, s, part);
  }
  if (!CoverageSummaryMatchesMap()) return "the coverage summary differs from the map";
  return {};
}

}  // namespace

void UnstampedMasks::NoteFailedCommand() {
  const FilterState* s = gState;
  if (s == nullptr) return;
  uint32_t present = 0;
  if (s->coverage != nullptr) {
    const size_t words = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
    for (size_t i = 0; i < words; ++i) present |= s->coverage[i];
  }
  for (int32_t k = 0; k < kLayerCount; ++k) {
    const SnowLayer& layer = gLayers[k];
    if (layer.regionMask == nullptr || (present & (1u << k)) != 0) continue;
    layers_[k] = Remembered{layer.regionMask, layer.regionX, layer.regionY, layer.regionWidth, layer.regionHeight};
  }
}

bool UnstampedMasks::MayBeUnstamped(int32_t k) const {
  const SnowLayer& layer = gLayers[k];
  const Remembered& seen = layers_[k];
  return layer.regionMask != nullptr && layer.regionMask == seen.mask && layer.regionX == seen.x &&
         layer.regionY == seen.y && layer.regionWidth == seen.width && layer.regionHeight == seen.height;
}

void UnstampedMasks::Forget() {
  for (Remembered& seen : layers_) seen = Remembered{};
}

std::string CheckFilterInvariants(const UnstampedMasks* unstamped) {
  const FilterState* s = gState;
  if (s == nullptr) return "no filter state";
  for (std::string (*rule)(const FilterState&) : {CheckShownLayers, CheckGroups, CheckRunState, CheckBlocks}) {
    std::string broken = rule(*s);
    if (!broken.empty()) return broken;
  }
  return CheckCoverage(*s, unstamped);
}
