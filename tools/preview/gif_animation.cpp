#include "tools/preview/gif_animation.h"

#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace preview {

namespace {

constexpr int kColours = 256;

// The permissions that the PNG frames beside it get (mkstemp makes 0600).
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool QuantiseFrame(const vengine::RgbImage& frame, QuantisedFrame* out, std::string* error) {
  const size_t count = static_cast<size_t>(frame.width) * frame.height;
  if (frame.width <= 0 || frame.height <= 0 || frame.rgb.size() != count * 3) {
    if (error != nullptr) *error = "not a whole frame to quantise";
    return false;
  }
  std::vector<GifByteType> red(count), green(count), blue(count);
  for (size_t i = 0; i < count; ++i) {
    red[i] = frame.rgb[i * 3];
    green[i] = frame.rgb[i * 3 + 1];
    blue[i] = frame.rgb[i * 3 + 2];
  }
  std::vector<GifColorType> palette(kColours);
  int paletteSize = kColours;
  out->indices.assign(count, 0);
  if (GifQuantizeBuffer(static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height), &paletteSize,
                        red.data(), green.data(), blue.data(), out->indices.data(), palette.data()) == GIF_ERROR) {
    if (error != nullptr) *error = "giflib could not quantise a frame";
    return false;
  }
  out->width = frame.width;
  out->height = frame.height;
  out->palette.resize(kColours * 3);
  for (int i = 0; i < kColours; ++i) {
    out->palette[i * 3] = palette[i].Red;
    out->palette[i * 3 + 1] = palette[i].Green;
    out->palette[i * 3 + 2] = palette[i].Blue;
  }
  return true;
}

GifAnimation::~GifAnimation() { Abandon(); }

void GifAnimation::Abandon() {
  if (file_ != nullptr) {
    int code = 0;
    EGifCloseFile(file_, &code);
    file_ = nullptr;
  }
  if (!tempPath_.empty()) std::remove(tempPath_.c_str());
  tempPath_.clear();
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
  const std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    if (error != nullptr) *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  tempPath_ = pattern;
  path_ = path;
  int code = 0;
  if (fchmod(fd, NewFileMode()) != 0 || (file_ = EGifOpenFileHandle(fd, &code)) == nullptr) {
    ::close(fd);
    Abandon();
    if (error != nullptr) *error = "cannot create " + path;
    return false;
  }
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
  QuantisedFrame quantised;
  return QuantiseFrame(frame, &quantised, error) && AddFrame(quantised, error);
}

bool GifAnimation::AddFrame(const QuantisedFrame& frame, std::string* error) {
  if (file_ == nullptr) {
    if (error != nullptr) *error = "the GIF is not open";
    return false;
  }
  if (frame.width != width_ || frame.height != height_ ||
      frame.indices.size() != static_cast<size_t>(width_) * height_ || frame.palette.size() != kColours * 3) {
    if (error != nullptr) *error = "a GIF frame must be " + std::to_string(width_) + " x " + std::to_string(height_);
    return false;
  }
  std::vector<GifColorType> palette(kColours);
  for (int i = 0; i < kColours; ++i)
    palette[i] = GifColorType{frame.palette[i * 3], frame.palette[i * 3 + 1], frame.palette[i * 3 + 2]};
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
  std::vector<GifByteType> row(static_cast<size_t>(width_));
  for (int y = 0; ok && y < height_; ++y) {
    std::memcpy(row.data(), &frame.indices[static_cast<size_t>(y) * width_], row.size());
    ok = EGifPutLine(file_, row.data(), width_) != GIF_ERROR;
  }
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
  if (result == GIF_ERROR) {
    Abandon();
    return Fail(error, "cannot finish the GIF", code);
  }
  if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    Abandon();
    if (error != nullptr) *error = "cannot write " + path_ + ": " + reason;
    return false;
  }
  tempPath_.clear();
  return true;
}

}  // namespace preview
