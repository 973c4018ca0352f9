// A picture of the engine's display as an OpenGL texture that the window draws, and the
// window's own pixels read back for a window shot.
//
// Needs a current OpenGL context (the live window's).
#ifndef SNOW_PREVIEW_WINDOW_FRAME_TEXTURE_H
#define SNOW_PREVIEW_WINDOW_FRAME_TEXTURE_H

#include <cstdint>

#include "engine/surface_drawing.h"
#include "tools/preview/window/window_fit.h"

struct ImDrawList;

namespace preview {

class FrameTexture {
 public:
  FrameTexture() = default;
  ~FrameTexture();
  FrameTexture(const FrameTexture&) = delete;
  FrameTexture& operator=(const FrameTexture&) = delete;

  // Copies the picture into the texture, making it anew when the size
  // changed. An empty picture leaves the texture as it is.
  void Upload(const vengine::RgbImage& picture);
  // Adds the picture to the draw list at place: each screen pixel a square
  // of whole window pixels at whole scales, smoothed below 1.
  void Draw(ImDrawList* list, const PicturePlace& place);
  bool Empty() const { return texture_ == 0; }

 private:
  uint32_t texture_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// The window's drawn picture (the back buffer, before it is shown), rows
// from the top.
vengine::RgbImage ReadWindowPixels(int width, int height);

}  // namespace preview

#endif
