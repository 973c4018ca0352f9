// Partial redraws of the overlay between frames.
#ifndef SNOW_RENDER_REDRAW_H
#define SNOW_RENDER_REDRAW_H

#include <cstdint>

// Refreshes the rectangle from the screen surface (refresh nonzero, widened
// to the 8-pixel grid), redraws the shown flakes in it at their last places
// and presents it; runs the next frame instead when it is nearly due.
void RedrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t refresh);

#endif
