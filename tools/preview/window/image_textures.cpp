/*
 * Caches one texture per folder and name, and checks the files' stamp at each request to decide
 * whether the cached one still holds. When the stamp differs, the old texture is deleted and the
 * image read again. The cache owns the textures, so a returned ImageTexture is valid only until a
 * later request replaces it or the cache is destroyed.
 */
#include "tools/preview/window/image_textures.h"

#include <GL/gl.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/preview/tuning/image_choices.h"

namespace preview {

namespace fs = std::filesystem;

namespace {

// What changes when either of an image's files is written again.
std::string FileStamp(const std::string& folder, const std::string& name) {
  std::string stamp;
  // A missing file gives size 0 and the fixed time last_write_time returns on error, so the stamp
  // stays steady until the file appears.
  for (const char* extension : {".alpha", ".png"}) {
    std::error_code ec;
    const fs::path path = fs::path(folder) / (name + extension);
    const auto size = fs::file_size(path, ec);
    const auto time = fs::last_write_time(path, ec);
    stamp += std::to_string(ec ? 0 : size) + ":" + std::to_string(time.time_since_epoch().count()) + ";";
  }
  return stamp;
}

void Delete(const std::optional<ImageTexture>& image) {
  if (!image) return;
  const GLuint name = image->texture;
  glDeleteTextures(1, &name);
}

}  // namespace

ImageTextures::~ImageTextures() {
  for (const auto& [key, held] : held_) Delete(held.image);
}

std::optional<ImageTexture> ImageTextures::For(const std::string& folder, const std::string& name) {
  const std::string key = folder + "/" + name;
  const std::string stamp = FileStamp(folder, name);
  Held& held = held_[key];
  // A new entry's stamp is empty and never matches, as FileStamp always writes separators. A
  // failed read is remembered as nullopt and not tried again until a file changes.
  if (held.stamp == stamp) return held.image;
  Delete(held.image);
  // Clears the deleted name before reading, so that a failure below leaves no dead texture in the
  // cache.
  held = {std::nullopt, stamp};
  std::string why;
  const std::optional<ImageAlpha> alpha = ReadImageAlpha(folder, name, &why);
  if (!alpha || alpha->width <= 0 || alpha->height <= 0) return std::nullopt;
  // Every byte starts at 255; only each pixel's fourth byte is then overwritten with its alpha.
  std::vector<uint8_t> rgba(alpha->alpha.size() * 4, 255);
  for (size_t i = 0; i < alpha->alpha.size(); ++i) rgba[i * 4 + 3] = alpha->alpha[i];
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, alpha->width, alpha->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  held.image = ImageTexture{texture, alpha->width, alpha->height};
  return held.image;
}

}  // namespace preview
