#include "tools/preview/gif_animation.h"

#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace preview {

namespace {

constexpr int kColours = 256;
// "GIF89a" and the logical screen descriptor (no global colour table).
constexpr size_t kGifHeaderSize = 6 + 7;
constexpr uint8_t kGifTrailer = 0x3B;

// giflib's quantiser sorts with a comparator that reads a file-static
// variable, so two quantisations at once would spoil each other's
// palettes: they take turns. (Compressing the frames needs no such turn.)
std::mutex gQuantiserTurn;

// The permissions that the PNG frames beside it get (mkstemp makes 0600).
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

int AppendToVector(GifFileType* file, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::vector<uint8_t>*>(file->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

std::string GifError(const std::string& what, int code) {
  const char* text = GifErrorString(code);
  return what + ": " + (text != nullptr ? text : "giflib error");
}

// A whole GIF in memory, made by giflib: the header and the screen
// descriptor, what body writes, then the trailer.
template <typename Body>
bool EncodeInMemory(int width, int height, std::vector<uint8_t>* out, std::string* error, Body body) {
  int code = 0;
  GifFileType* file = EGifOpen(out, AppendToVector, &code);
  if (file == nullptr) {
    *error = GifError("cannot start a GIF", code);
    return false;
  }
  EGifSetGifVersion(file, true);
  bool ok = EGifPutScreenDesc(file, width, height, 8, 0, nullptr) != GIF_ERROR && body(file);
  if (!ok) code = file->Error;
  if (EGifCloseFile(file, ok ? &code : nullptr) == GIF_ERROR) ok = false;
  if (!ok) *error = GifError("cannot encode a GIF frame", code);
  return ok && out->size() > kGifHeaderSize;
}

}  // namespace

bool EncodeGifFrame(const vengine::RgbImage& frame, int delayCentiseconds, EncodedGifFrame* out,
                    std::string* error) {
  const size_t count = static_cast<size_t>(frame.width) * frame.height;
  if (frame.width <= 0 || frame.height <= 0 || frame.width > 65535 || frame.height > 65535 ||
      frame.rgb.size() != count * 3) {
    *error = "not a whole frame to encode";
    return false;
  }
  std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
  for (size_t i = 0; i < count; ++i) {
    red[i] = frame.rgb[i * 3];
    green[i] = frame.rgb[i * 3 + 1];
    blue[i] = frame.rgb[i * 3 + 2];
  }
  std::vector<GifColorType> palette(kColours);
  int paletteSize = kColours;
  int quantised = GIF_ERROR;
  {
    std::lock_guard<std::mutex> turn(gQuantiserTurn);
    quantised = GifQuantizeBuffer(static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height),
                                  &paletteSize, red.data(), green.data(), blue.data(), indices.data(), palette.data());
  }
  if (quantised == GIF_ERROR) {
    *error = "giflib could not quantise a frame";
    return false;
  }
  ColorMapObject* map = GifMakeMapObject(kColours, palette.data());
  if (map == nullptr) {
    *error = "out of memory for a GIF colour table";
    return false;
  }
  std::vector<uint8_t> gif;
  const bool ok = EncodeInMemory(frame.width, frame.height, &gif, error, [&](GifFileType* file) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t extensionLength = EGifGCBToExtension(&control, extension);
    bool written =
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength), extension) != GIF_ERROR &&
        EGifPutImageDesc(file, 0, 0, frame.width, frame.height, false, map) != GIF_ERROR;
    for (int y = 0; written && y < frame.height; ++y)
      written = EGifPutLine(file, &indices[static_cast<size_t>(y) * frame.width], frame.width) != GIF_ERROR;
    return written;
  });
  GifFreeMapObject(map);
  if (!ok) return false;
  // The frame's own part: after the header, before the trailer.
  out->width = frame.width;
  out->height = frame.height;
  out->bytes.assign(gif.begin() + kGifHeaderSize, gif.end() - 1);
  return true;
}

GifAnimation::~GifAnimation() { Abandon(); }

void GifAnimation::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) std::remove(tempPath_.c_str());
  tempPath_.clear();
}

bool GifAnimation::Append(const std::vector<uint8_t>& bytes, std::string* error) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (error != nullptr) *error = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

bool GifAnimation::Open(const std::string& path, int width, int height, int delayCentiseconds,
                        std::string* error) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    if (error != nullptr) *error = "a GIF cannot be " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  // The header, the screen descriptor and the NETSCAPE2.0 application
  // extension (loop count 0, for ever); no global colour table, since
  // every frame carries its own.
  std::vector<uint8_t> header;
  std::string why;
  const bool made = EncodeInMemory(width, height, &header, &why, [](GifFileType* file) {
    static const unsigned char kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', '0'};
    static const unsigned char kLoop[] = {1, 0, 0};
    return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(file, 11, kApplication) != GIF_ERROR &&
           EGifPutExtensionBlock(file, 3, kLoop) != GIF_ERROR && EGifPutExtensionTrailer(file) != GIF_ERROR;
  });
  if (!made) {
    if (error != nullptr) *error = "cannot create " + path + ": " + why;
    return false;
  }
  header.pop_back();  // the trailer comes at the end of the animation

  const std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) {
    if (error != nullptr) *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  tempPath_ = pattern;
  path_ = path;
  width_ = width;
  height_ = height;
  delay_ = delayCentiseconds;
  if (fchmod(fd_, NewFileMode()) != 0 || !Append(header, error)) {
    Abandon();
    if (error != nullptr && error->empty()) *error = "cannot create " + path;
    return false;
  }
  return true;
}

bool GifAnimation::AddFrame(const vengine::RgbImage& frame, std::string* error) {
  EncodedGifFrame encoded;
  std::string why;
  if (frame.width != width_ || frame.height != height_) {
    if (error != nullptr) *error = "a GIF frame must be " + std::to_string(width_) + " x " + std::to_string(height_);
    return false;
  }
  if (!EncodeGifFrame(frame, delay_, &encoded, &why)) {
    if (error != nullptr) *error = why;
    return false;
  }
  return AddFrame(encoded, error);
}

bool GifAnimation::AddFrame(const EncodedGifFrame& frame, std::string* error) {
  if (fd_ < 0) {
    if (error != nullptr) *error = "the GIF is not open";
    return false;
  }
  if (frame.width != width_ || frame.height != height_) {
    if (error != nullptr) *error = "a GIF frame must be " + std::to_string(width_) + " x " + std::to_string(height_);
    return false;
  }
  if (!Append(frame.bytes, error)) return false;
  ++frames_;
  return true;
}

bool GifAnimation::Close(std::string* error) {
  if (fd_ < 0) return true;
  const bool finished = Append({kGifTrailer}, error);
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!finished || !closed) {
    if (finished && error != nullptr) *error = "cannot finish " + path_ + ": " + std::strerror(errno);
    Abandon();
    return false;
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
