// An animated GIF written frame by frame with giflib: each frame gets its
// own 256-colour table from giflib's median-cut quantiser, and the animation
// loops for ever.
#ifndef SNOW_PREVIEW_GIF_ANIMATION_H
#define SNOW_PREVIEW_GIF_ANIMATION_H

#include <string>

#include "engine/surface_drawing.h"

struct GifFileType;

namespace preview {

class GifAnimation {
 public:
  GifAnimation() = default;
  ~GifAnimation();
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;

  // delayCentiseconds: how long each frame shows (GIF counts in 1/100 s).
  bool Open(const std::string& path, int width, int height, int delayCentiseconds, std::string* error);
  // The frame must have the size given to Open.
  bool AddFrame(const vengine::RgbImage& frame, std::string* error);
  bool Close(std::string* error);
  int Frames() const { return frames_; }

 private:
  bool Fail(std::string* error, const std::string& what, int code);

  GifFileType* file_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int delay_ = 0;
  int frames_ = 0;
};

}  // namespace preview

#endif
