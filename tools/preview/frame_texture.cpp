#include "tools/preview/frame_texture.h"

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

void FrameTexture::Upload(const vengine::Surface& surface) {
  if (surface.width <= 0 || surface.height <= 0 || surface.pitch < surface.width * 3 ||
      surface.bits.size() < static_cast<size_t>(surface.pitch) * surface.height)
    return;
  if (texture_ == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_ = name;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (surface.width != width_ || surface.height != height_) {
    width_ = surface.width;
    height_ = surface.height;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width_, height_, 0, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
  }
  // The engine's rows are blue, green, red, padded to its pitch.
  if (surface.pitch % 3 == 0) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, surface.pitch / 3);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_BGR, GL_UNSIGNED_BYTE, surface.bits.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  } else {
    for (int32_t y = 0; y < height_; ++y)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width_, 1, GL_BGR, GL_UNSIGNED_BYTE,
                      &surface.bits[static_cast<size_t>(y) * surface.pitch]);
  }
}

void FrameTexture::Draw(ImDrawList* list, const PicturePlace& place) {
  if (texture_ == 0) return;
  glBindTexture(GL_TEXTURE_2D, texture_);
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
  for (int y = 0; y < height; ++y)
    std::copy_n(&upsideDown[static_cast<size_t>(height - 1 - y) * row], row, &image.rgb[static_cast<size_t>(y) * row]);
  return image;
}

}  // namespace preview
