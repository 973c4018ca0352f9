// The archive's images as OpenGL textures for the panel's thumbnails and
// the masks drawn over the picture: white, with the image's alpha as the
// engine decodes it, so that a tint colours the shape alone. Each is read
// once while its file stays the same.
//
// Needs a current OpenGL context (the live window's).
#ifndef SNOW_PREVIEW_WINDOW_IMAGE_TEXTURES_H
#define SNOW_PREVIEW_WINDOW_IMAGE_TEXTURES_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace preview {

struct ImageTexture {
  uint32_t texture = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class ImageTextures {
 public:
  ImageTextures() = default;
  ~ImageTextures();
  ImageTextures(const ImageTextures&) = delete;
  ImageTextures& operator=(const ImageTextures&) = delete;

  // The image of the folder; nullopt when it cannot be read.
  std::optional<ImageTexture> For(const std::string& folder, const std::string& name);

 private:
  struct Held {
    std::optional<ImageTexture> image;
    std::string stamp;  // the files' sizes and times when it was read
  };
  std::map<std::string, Held> held_;
};

}  // namespace preview

#endif
