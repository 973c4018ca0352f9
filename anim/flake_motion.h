// Flake groups: spawning and the per-frame step of one flake.
#ifndef SNOW_ANIM_FLAKE_MOTION_H
#define SNOW_ANIM_FLAKE_MOTION_H

#include <cstdint>

#include "snow/filter_limits.h"

void SpawnGroupFlakes(int32_t layer, int32_t fromTop);
// A frame's step of one flake: draws it where it is, then moves, fades and
// respawns it.
void UpdateFlake(int32_t layer, int32_t group, int32_t flake);
// The same step without the drawing for each of the layer's flakes, in the
// order of the flake walk (plugin/flake_walk.h): every field and every
// Random call as UpdateFlake's for each in turn, no pixel touched.
void MoveLayerFlakes(int32_t layer);

#endif
