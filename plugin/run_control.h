// Taking over the host's screen, and starting, stopping and pausing snow.
#ifndef SNOW_PLUGIN_RUN_CONTROL_H
#define SNOW_PLUGIN_RUN_CONTROL_H

// Adopts the surface that the host shows as its screen, unless it is -1 or
// the overlay itself at the adopted origin, and puts the overlay on screen.
void AdoptScreen();

// Stops running snow: the last frame goes into the host's screen surface
// (unless paused), the screen is given back, buffers and layers emptied.
// Does nothing while idle.
void ShutdownSnow();

// Frees the coverage map, every region mask and every flake array and
// clears the counters, masks and group tables, as a stop does.
void ReleaseLayersAndCoverage();

#endif
