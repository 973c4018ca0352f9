// Taking over the host's screen, and starting, stopping and pausing snow.
#ifndef SNOW_PLUGIN_RUN_CONTROL_H
#define SNOW_PLUGIN_RUN_CONTROL_H

// Adopts the surface that the host shows as its screen, unless it is -1 or
// the overlay itself, and puts the overlay on screen. Tells whether it put
// the overlay up in place of a surface of the host's.
bool AdoptScreen();

// Stops running snow: the last frame goes into the host's screen surface
// (unless paused), the screen is given back, buffers and layers emptied.
// Does nothing while idle.
void ShutdownSnow();

// Gives up what the scripts set up for the snow, as a stop does: frees the
// coverage map, the restore pass's map, every region mask and every flake
// array, clears the counters, shown layers and group tables, unbinds the
// mirror and puts the wind back to its defaults. Flake images, region
// rectangles, opacities and clips stay.
void ReleaseSnowSetup();

#endif
