// How large the live window shows the scene's screen.
//
// At a scale of 1 or more each pixel of the screen becomes a square of
// whole window pixels, so that a screenshot of the window can be compared
// with the engine's picture; below 1 the picture is shrunk smoothly to fit
// a display smaller than the scene's screen.
#ifndef SNOW_PREVIEW_WINDOW_WINDOW_FIT_H
#define SNOW_PREVIEW_WINDOW_WINDOW_FIT_H

namespace preview {

// Scales below 1 are kept to this many steps per unit, so that a title or a
// readout can say "50%" and a window shot is the same from run to run.
constexpr int kFractionalScaleSteps = 100;
constexpr double kSmallestScale = 1.0 / kFractionalScaleSteps;

// The largest scale, not above wanted, at which a picture of the given size
// fits into a room of roomWidth x roomHeight: a whole number from 1 up, or
// a fraction in steps of 1/kFractionalScaleSteps below 1 (never below
// kSmallestScale, even when the room is empty).
double FitScale(int pictureWidth, int pictureHeight, int roomWidth, int roomHeight, double wanted);

// Where the picture goes in a window: its top-left corner and size in window
// pixels, centred, at the scale given.
struct PicturePlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale = 1;
};
PicturePlace PlacePicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight, double scale);

// A window position (such as the mouse's) as a pixel of the picture, which
// may lie outside it.
struct PicturePoint {
  int x = 0;
  int y = 0;
};
PicturePoint WindowToPicture(const PicturePlace& place, double windowX, double windowY);

}  // namespace preview

#endif
