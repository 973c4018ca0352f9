// Layer regions, clip rectangles and the coverage map.
#ifndef SNOW_LAYERS_LAYER_REGION_H
#define SNOW_LAYERS_LAYER_REGION_H

#include <cstdint>

// Clears the layer's bit over its region rectangle, frees its mask, and
// gives it the whole screen as region and clip rectangle.
void ResetLayerRegion(int32_t layer);

// Sets the layer's bit wherever its mask, laid over its region rectangle,
// is nonzero. Both this and the clearing are cut to the screen, so no bit
// is ever set outside the screen or outside the region rectangle.
void StampLayerRegion(int32_t layer, const uint8_t* mask);

// The coverage map, created zero-filled when absent. Null when the screen
// is too large to map or the heap cannot serve it.
uint32_t* EnsureCoverageMap();
// Frees the map and its summary.
void FreeCoverageMap();

#endif
