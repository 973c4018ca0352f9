/*
 * Does the arithmetic for showing a picture in a window: a scale that fits, a centred place at
 * that scale, and the way back from window to picture pixels. PicturePlace carries the scale
 * along, so WindowToPicture undoes exactly what PlacePicture laid out.
 */
#include "tools/preview/window/window_fit.h"

#include <algorithm>
#include <cmath>

namespace preview {

double FitScale(int pictureWidth, int pictureHeight, int roomWidth, int roomHeight, double wanted) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return std::max(wanted, kSmallestScale);
  // The tighter side decides: 640 x 480 in 1500 x 1000 gives 2.34 and 2.08, so the scale becomes
  // 2. A negative room counts as 0.
  const double room = std::min(static_cast<double>(std::max(roomWidth, 0)) / pictureWidth,
                               static_cast<double>(std::max(roomHeight, 0)) / pictureHeight);
  const double scale = std::min(wanted, room);
  if (scale >= 1) return std::floor(scale);
  // A hair above a step counts as the step: 0.5 from 320 / 640 must stay 0.5.
  const double steps = std::floor(scale * kFractionalScaleSteps + 1e-9);
  // At least one step, since WindowToPicture divides by the scale.
  return std::max(steps, 1.0) / kFractionalScaleSteps;
}

PicturePlace PlacePicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight, double scale) {
  PicturePlace place;
  place.scale = scale;
  place.width = static_cast<int>(std::lround(pictureWidth * scale));
  place.height = static_cast<int>(std::lround(pictureHeight * scale));
  place.x = std::max(0, (windowWidth - place.width) / 2);
  place.y = std::max(0, (windowHeight - place.height) / 2);
  return place;
}

PicturePoint WindowToPicture(const PicturePlace& place, double windowX, double windowY) {
  PicturePoint point;
  // floor, not a cast, which would pull -0.5 to column 0 and take a point just left of the picture
  // as inside it.
  point.x = static_cast<int>(std::floor((windowX - place.x) / place.scale));
  point.y = static_cast<int>(std::floor((windowY - place.y) / place.scale));
  return point;
}

}  // namespace preview
