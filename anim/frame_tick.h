// The timed frame.
#ifndef SNOW_ANIM_FRAME_TICK_H
#define SNOW_ANIM_FRAME_TICK_H

#include <cstdint>

#include "snow/host_interface.h"

// The timer callback: runs a frame when one is due, at raised priority.
int32_t SNOW_CDECL OnTimer(int32_t ignored);

// Erases every shown flake's last image, moves and draws every flake,
// presents the whole overlay and records the frame's cost.
void RunFrame();

#endif
