// An animated GIF written frame by frame with giflib: each frame gets its
// own 256-colour table from giflib's median-cut quantiser, and the animation
// loops for ever. It is written under a hidden temporary name in the target
// folder and renamed into place by Close, so a run that fails or is stopped
// leaves no partial GIF (and an earlier one stays as it was).
#ifndef SNOW_PREVIEW_GIF_ANIMATION_H
#define SNOW_PREVIEW_GIF_ANIMATION_H

#include <string>
#include <vector>

#include "engine/surface_drawing.h"

struct GifFileType;

namespace preview {

// One frame reduced to 256 colours: a palette and an index a pixel. Making
// it is the costly part and needs no file, so it may run on any thread.
struct QuantisedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> palette;  // 256 RGB triples
  std::vector<uint8_t> indices;
};
bool QuantiseFrame(const vengine::RgbImage& frame, QuantisedFrame* out, std::string* error);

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
  bool AddFrame(const QuantisedFrame& frame, std::string* error);
  // Finishes the file and renames it to the path given to Open.
  bool Close(std::string* error);
  // Drops the unfinished file; the path given to Open is left as it was.
  void Abandon();
  int Frames() const { return frames_; }

 private:
  bool Fail(std::string* error, const std::string& what, int code);

  GifFileType* file_ = nullptr;
  std::string path_;
  std::string tempPath_;
  int width_ = 0;
  int height_ = 0;
  int delay_ = 0;
  int frames_ = 0;
};

}  // namespace preview

#endif
