#include "tools/preview/gif_animation.h"

#include <gif_lib.h>

#include <vector>

namespace preview {

namespace {

constexpr int kColours = 256;

}  // namespace

GifAnimation::~GifAnimation() {
  if (file_ != nullptr) {
    int code = 0;
    EGifCloseFile(file_, &code);
  }
}

bool GifAnimation::Fail(std::string* error, const std::string& what, int code) {
  if (error != nullptr) *error = what + ": " + (GifErrorString(code) ? GifErrorString(code) : "giflib error");
  return false;
}

bool GifAnimation::Open(const std::string& path, int width, int height, int delayCentiseconds,
                        std::string* error) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    if (error != nullptr) *error = "a GIF cannot be " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  int code = 0;
  file_ = EGifOpenFileName(path.c_str(), false, &code);
  if (file_ == nullptr) return Fail(error, "cannot create " + path, code);
  width_ = width;
  height_ = height;
  delay_ = delayCentiseconds;
  EGifSetGifVersion(file_, true);
  // No global colour table: every frame carries its own.
  if (EGifPutScreenDesc(file_, width, height, 8, 0, nullptr) == GIF_ERROR)
    return Fail(error, "cannot write the GIF header of " + path, file_->Error);
  // The NETSCAPE2.0 application extension: loop count 0, for ever.
  static const unsigned char kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', '0'};
  static const unsigned char kLoop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(file_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(file_, 11, kApplication) == GIF_ERROR ||
      EGifPutExtensionBlock(file_, 3, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(file_) == GIF_ERROR)
    return Fail(error, "cannot write the loop extension of " + path, file_->Error);
  return true;
}

bool GifAnimation::AddFrame(const vengine::RgbImage& frame, std::string* error) {
  if (file_ == nullptr) {
    if (error != nullptr) *error = "the GIF is not open";
    return false;
  }
  if (frame.width != width_ || frame.height != height_ ||
      frame.rgb.size() != static_cast<size_t>(width_) * height_ * 3) {
    if (error != nullptr) *error = "a GIF frame must be " + std::to_string(width_) + " x " + std::to_string(height_);
    return false;
  }
  const size_t count = static_cast<size_t>(width_) * height_;
  std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
  for (size_t i = 0; i < count; ++i) {
    red[i] = frame.rgb[i * 3];
    green[i] = frame.rgb[i * 3 + 1];
    blue[i] = frame.rgb[i * 3 + 2];
  }
  std::vector<GifColorType> palette(kColours);
  int paletteSize = kColours;
  if (GifQuantizeBuffer(static_cast<unsigned>(width_), static_cast<unsigned>(height_), &paletteSize, red.data(),
                        green.data(), blue.data(), indices.data(), palette.data()) == GIF_ERROR) {
    if (error != nullptr) *error = "giflib could not quantise a frame";
    return false;
  }
  ColorMapObject* map = GifMakeMapObject(kColours, palette.data());
  if (map == nullptr) {
    if (error != nullptr) *error = "out of memory for a GIF colour table";
    return false;
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t extensionLength = EGifGCBToExtension(&control, extension);
  bool ok = EGifPutExtension(file_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength), extension) !=
                GIF_ERROR &&
            EGifPutImageDesc(file_, 0, 0, width_, height_, false, map) != GIF_ERROR;
  for (int y = 0; ok && y < height_; ++y)
    ok = EGifPutLine(file_, &indices[static_cast<size_t>(y) * width_], width_) != GIF_ERROR;
  GifFreeMapObject(map);
  if (!ok) return Fail(error, "cannot write a GIF frame", file_->Error);
  ++frames_;
  return true;
}

bool GifAnimation::Close(std::string* error) {
  if (file_ == nullptr) return true;
  int code = 0;
  const int result = EGifCloseFile(file_, &code);
  file_ = nullptr;
  if (result == GIF_ERROR) return Fail(error, "cannot finish the GIF", code);
  return true;
}

}  // namespace preview
