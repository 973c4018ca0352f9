// Whether the overlay holds the screen surface's picture, byte for byte.
#ifndef SNOW_RENDER_SCREEN_MATCH_H
#define SNOW_RENDER_SCREEN_MATCH_H

// True when every pixel of the overlay equals the screen surface's pixel
// that the restore pass would copy over it: then no restore pass changes
// the overlay while nothing is drawn. False without either surface's
// pixels. Reads the same W x H pixels from the screen surface's origin as
// the stop copy writes.
bool OverlayHoldsScreen();

#endif
