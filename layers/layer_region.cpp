#include "layers/layer_region.h"

#include <cstring>

#include "layers/alpha_image.h"
#include "layers/coverage_summary.h"
#include "plugin/arithmetic.h"
#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/script_args.h"

namespace {

// The part of a layer's region rectangle that lies on the screen, as
// offsets into the mask: columns c0..c1-1 and rows r0..r1-1.
struct RegionOnScreen {
  int64_t c0, c1, r0, r1;
};

RegionOnScreen VisiblePart(const SnowLayer& layer) {
  const int64_t x = layer.regionX, y = layer.regionY;
  RegionOnScreen part;
  part.c0 = x < 0 ? -x : 0;
  part.r0 = y < 0 ? -y : 0;
  part.c1 = layer.regionWidth;
  part.r1 = layer.regionHeight;
  if (x + part.c1 > gState->width) part.c1 = gState->width - x;
  if (y + part.r1 > gState->height) part.r1 = gState->height - y;
  return part;
}

// The summary cells over the part of the region that was just stamped or
// cleared.
void RefreshRegionSummary(const SnowLayer& layer, const RegionOnScreen& part) {
  RefreshCoverageSummary(layer.regionX + part.c0, layer.regionY + part.r0, layer.regionX + part.c1,
                         layer.regionY + part.r1);
}

// A mask of w x h bytes, refused when the product does not fit the 32-bit
// size of a block.
uint8_t* AllocMask(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  if (bytes > UINT32_MAX) return nullptr;
  return static_cast<uint8_t*>(AllocAligned(static_cast<uint32_t>(bytes)));
}

// A script's region opacity (0 to 255) as the strength the fading uses:
// nonzero values one higher, so that 255 becomes 256, the full strength.
int32_t ReadScriptOpacity(const ScriptArg* node, int32_t* opacity) {
  if (ReadIntArg(node, opacity) != FILTER_OK) return FILTER_ERROR;
  if (*opacity != 0) *opacity = Wrap(static_cast<int64_t>(*opacity) + 1);
  return FILTER_OK;
}

}  // namespace

uint32_t* EnsureCoverageMap() {
  FilterState& s = *gState;
  if (s.coverage != nullptr) return s.coverage;
  if (s.width <= 0 || s.height <= 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.height) * 4u;
  if (bytes > UINT32_MAX) return nullptr;
  s.coverage = static_cast<uint32_t*>(AllocAligned(static_cast<uint32_t>(bytes)));
  if (s.coverage != nullptr) MakeCoverageSummary();
  return s.coverage;
}

void FreeCoverageMap() {
  FilterState& s = *gState;
  FreeAligned(s.coverage);
  s.coverage = nullptr;
  ReleaseCoverageSummary();
}

void ResetLayerRegion(int32_t layerIndex) {
  FilterState& s = *gState;
  SnowLayer& layer = gLayers[layerIndex];
  if (layer.regionMask != nullptr) {
    if (s.coverage != nullptr) {
      const uint32_t keep = ~(1u << layerIndex);
      const RegionOnScreen part = VisiblePart(layer);
      for (int64_t r = part.r0; r < part.r1; ++r) {
        const int64_t row = (layer.regionY + r) * s.width + layer.regionX;
        for (int64_t c = part.c0; c < part.c1; ++c) s.coverage[row + c] &= keep;
      }
      RefreshRegionSummary(layer, part);
    }
    FreeAligned(layer.regionMask);
    layer.regionMask = nullptr;
  }
  layer.regionX = 0;
  layer.regionY = 0;
  layer.regionWidth = s.width;
  layer.regionHeight = s.height;
  layer.regionOpacity = 256;
  layer.regionDefaulted = 0;
  layer.clipLeft = 0;
  layer.clipTop = 0;
  layer.clipRight = s.width;
  layer.clipBottom = s.height;
}

void StampLayerRegion(int32_t layerIndex, const uint8_t* mask) {
  FilterState& s = *gState;
  const SnowLayer& layer = gLayers[layerIndex];
  if (s.coverage == nullptr || mask == nullptr) return;
  const uint32_t bit = 1u << layerIndex;
  const RegionOnScreen part = VisiblePart(layer);
  for (int64_t r = part.r0; r < part.r1; ++r) {
    // Word and mask indices, not row pointers: a row's start column may lie
    // far off the screen, and only the visible columns are ever addressed.
    const int64_t row = (layer.regionY + r) * s.width + layer.regionX;
    const int64_t maskRow = r * layer.regionWidth;
    for (int64_t c = part.c0; c < part.c1; ++c)
      if (mask[maskRow + c] != 0) s.coverage[row + c] |= bit;
  }
  RefreshRegionSummary(layer, part);
}

int32_t SetLayerRegion(const ScriptArg* first) {
  FilterState& s = *gState;
  const ScriptArg* layerArg = NextArg(first);
  int32_t layerIndex = 0;
  if (ReadIndexArg(layerArg, kLayerCount, &layerIndex) != FILTER_OK) return FILTER_ERROR;
  // Without a map no region can be recorded; the command fails unchanged.
  if (EnsureCoverageMap() == nullptr) return FILTER_ERROR;
  SnowLayer& layer = gLayers[layerIndex];

  const int32_t count = CountArgs(layerArg);
  const ScriptArg* next = NextArg(layerArg);
  if (count <= 2 && ArgClass(next) != kArgClassText) {
    if (count == 1 && layer.regionDefaulted == 0) {
      ResetLayerRegion(layerIndex);
      uint8_t* mask = AllocMask(s.width, s.height);
      if (mask == nullptr) return FILTER_ERROR;  // stays reset
      std::memset(mask, 255, static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
      layer.regionMask = mask;
      StampLayerRegion(layerIndex, layer.regionMask);
      layer.regionOpacity = 0;
      layer.regionDefaulted = 1;
    }
    if (ArgClass(next) == kArgClassNumber) ReadScriptOpacity(next, &layer.regionOpacity);
    return FILTER_OK;
  }

  ResetLayerRegion(layerIndex);
  if (ArgClass(next) != kArgClassText) return FILTER_ERROR;
  const char* name = nullptr;
  ReadStringArg(next, &name);
  if (LoadAlphaImage(name, &layer.regionMask, &layer.regionWidth, &layer.regionHeight) != 0)
    return FILTER_ERROR;
  const ScriptArg* last = next;
  if (CountArgs(NextArg(next)) > 1) {
    const ScriptArg* xArg = NextArg(next);
    if (ReadIntArg(xArg, &layer.regionX) != FILTER_OK) return FILTER_ERROR;
    const ScriptArg* yArg = NextArg(xArg);
    if (ReadIntArg(yArg, &layer.regionY) != FILTER_OK) return FILTER_ERROR;
    last = yArg;
  }
  if (CountArgs(NextArg(last)) == 1) {
    if (ReadScriptOpacity(NextArg(last), &layer.regionOpacity) != FILTER_OK) return FILTER_ERROR;
  }
  StampLayerRegion(layerIndex, layer.regionMask);
  return FILTER_OK;
}

int32_t SetLayerClip(const ScriptArg* first) {
  const ScriptArg* node = NextArg(first);
  while (node != nullptr) {
    int32_t layerIndex = 0;
    if (ReadIndexArg(node, kLayerCount, &layerIndex) != FILTER_OK) return FILTER_ERROR;
    SnowLayer& layer = gLayers[layerIndex];
    int32_t* fields[4] = {&layer.clipLeft, &layer.clipTop, &layer.clipRight, &layer.clipBottom};
    for (int32_t* field : fields) {
      node = NextArg(node);
      if (ReadIntArg(node, field) != FILTER_OK) return FILTER_ERROR;
    }
    // Width and height become exclusive edges, with the wrap-around of
    // 32-bit arithmetic; drawing clamps the result to the screen.
    layer.clipRight = Wrap(static_cast<int64_t>(layer.clipRight) + layer.clipLeft);
    layer.clipBottom = Wrap(static_cast<int64_t>(layer.clipBottom) + layer.clipTop);
    node = NextArg(node);
  }
  return FILTER_OK;
}
