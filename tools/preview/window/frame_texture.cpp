/*
 * Keeps one OpenGL texture holding the latest picture, and reads the window's back buffer into an
 * image. Upload creates the texture on the first usable picture, and until then Draw adds nothing.
 * Draw only queues the quad in the ImGui list, so the texture must outlive the rendering of that
 * list.
 */
#include "tools/preview/window/frame_texture.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace preview {

FrameTexture::~FrameTexture() {
  if (texture_ != 0) {
    const GLuint name = texture_;
    glDeleteTextures(1, &name);
  }
}

void FrameTexture::Upload(const vengine::RgbImage& picture) {
  // A buffer shorter than width * height * 3 is refused too, as OpenGL would read past its end.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() < static_cast<size_t>(picture.width) * picture.height * 3)
    return;
  if (texture_ == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_ = name;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Rows are packed without padding: at width 5 a row is 15 bytes, while the default alignment of
  // 4 would step 16 and skew the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (picture.width != width_ || picture.height != height_) {
    width_ = picture.width;
    height_ = picture.height;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width_, height_, 0, GL_RGB, GL_UNSIGNED_BYTE, picture.rgb.data());
  } else {
    // Same size, so the pixels are replaced within the existing storage.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, picture.rgb.data());
  }
}

void FrameTexture::Draw(ImDrawList* list, const PicturePlace& place) {
  if (texture_ == 0) return;
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Scale 2 gives GL_NEAREST; 1.5 and 0.5 both give GL_LINEAR. The filter is stored in the
  // texture, so it still holds when the list is rendered later.
  const bool whole = place.scale >= 1 && std::floor(place.scale) == place.scale;
  const GLint filter = whole ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture_));
  list->AddImage(id, ImVec2(static_cast<float>(place.x), static_cast<float>(place.y)),
                 ImVec2(static_cast<float>(place.x + place.width), static_cast<float>(place.y + place.height)));
}

vengine::RgbImage ReadWindowPixels(int width, int height) {
  vengine::RgbImage image;
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  std::vector<uint8_t> upsideDown(image.rgb.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, upsideDown.data());
  // OpenGL counts rows from the bottom.
  const size_t row = static_cast<size_t>(width) * 3;
  // With height 3, output row 0 comes from read row 2.
  for (int y = 0; y < height; ++y)
    std::copy_n(&upsideDown[static_cast<size_t>(height - 1 - y) * row], row, &image.rgb[static_cast<size_t>(y) * row]);
  return image;
}

}  // namespace preview
