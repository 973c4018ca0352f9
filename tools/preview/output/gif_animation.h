// An animated GIF written frame by frame with giflib: each frame carries
// the 256-colour table it was dithered to (a table kept from frame to frame
// while it fits, see tools/preview/gif/gif_palette.h), and the animation
// loops for ever. It is written under a hidden temporary name in the target
// folder and renamed into place by Close, so a run that fails or is stopped
// leaves no partial GIF (and an earlier one stays as it was).
//
// A frame is reduced to its palette (QuantiseGifFrame), exactly as if it
// were stored whole. Only the rectangle around what differs from
// the frame before is then stored, the pixels that show the same colour as
// before made transparent (StoredGifPartOf, tools/preview/gif/gif_frame.h,
// through EncodeGifFrame with the previous frame), so
// that the animation shows every frame's pixels exactly as a GIF of whole
// frames would, in far fewer bytes. Only the choice of palette goes in
// frame order (each frame's follows from the one before); the rest needs no
// file, so it may run on any thread, and the file then only appends the
// bytes in frame order.
#ifndef SNOW_PREVIEW_OUTPUT_GIF_ANIMATION_H
#define SNOW_PREVIEW_OUTPUT_GIF_ANIMATION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/surface_drawing.h"
#include "tools/preview/gif/gif_frame.h"
#include "tools/preview/gif/gif_palette.h"

namespace preview {

// The bytes of one frame in the file: its control extension (the delay),
// its image descriptor, its colour table and its compressed pixels.
struct EncodedGifFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
};

// previous: the frame shown before this one (of the same size), or null to
// store the whole frame.
bool EncodeGifFrame(const QuantisedGifFrame& frame, const QuantisedGifFrame* previous, int delayCentiseconds,
                    EncodedGifFrame* out, std::string* error);

class GifAnimation {
 public:
  GifAnimation() = default;
  ~GifAnimation();
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;

  // delayCentiseconds: how long each frame shows (GIF counts in 1/100 s).
  bool Open(const std::string& path, int width, int height, int delayCentiseconds, std::string* error);
  // The frame must have the size given to Open; only what changed since
  // the frame added before is stored.
  bool AddFrame(const vengine::RgbImage& frame, std::string* error);
  // A frame encoded with this animation's delay, after the one added before.
  bool AddFrame(const EncodedGifFrame& frame, std::string* error);
  // Finishes the file and renames it to the path given to Open.
  bool Close(std::string* error);
  // Close in two steps, so that a run renames its outputs only once all of
  // them are whole: Complete finishes the file under its temporary name,
  // Place then renames it over the path given to Open.
  bool Complete(std::string* error);
  bool Place(std::string* error);
  // Drops the unfinished file; the path given to Open is left as it was.
  void Abandon();
  int Frames() const { return frames_; }

 private:
  bool Append(const std::vector<uint8_t>& bytes, std::string* error);

  int fd_ = -1;
  std::string path_;
  std::string tempPath_;
  int width_ = 0;
  int height_ = 0;
  int delay_ = 0;
  int frames_ = 0;
  // For AddFrame of a picture: the frame before and its palette.
  QuantisedGifFrame last_;
  std::shared_ptr<const GifPalette> palette_;
};

}  // namespace preview

#endif
