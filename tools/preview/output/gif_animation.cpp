/*
 * Builds a looping GIF with giflib in memory and writes the bytes to a hidden temporary file that
 * is renamed at the end. Each frame is encoded as a complete one-frame GIF, from which the header
 * and trailer are cut, so that the remaining bytes can be appended to the animation. Open writes
 * the shared header, AddFrame appends frames in display order, Complete adds the trailer and
 * closes the file, and Place renames it. EncodeGifFrame touches no member of the animation, so it
 * can run apart from the file.
 */
#include "tools/preview/output/gif_animation.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/files/hidden_temp_file.h"

namespace preview {

namespace {

constexpr int kColours = GifPalette::kColours;
// "GIF89a" and the logical screen descriptor (no global colour table).
constexpr size_t kGifHeaderSize = 6 + 7;
constexpr uint8_t kGifTrailer = 0x3B;

// giflib's output callback: UserData is the vector given to EGifOpen. The full count is returned
// because giflib takes any other number as a failed write.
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
  // This has to come before the screen descriptor, since giflib writes the version stamp with it.
  // The extensions used here belong to GIF89a.
  EGifSetGifVersion(file, true);
  bool ok = EGifPutScreenDesc(file, width, height, 8, 0, nullptr) != GIF_ERROR && body(file);
  // The code is read now because EGifCloseFile frees file. Passing null to the close after a
  // failure keeps this first error from being overwritten.
  if (!ok) code = file->Error;
  if (EGifCloseFile(file, ok ? &code : nullptr) == GIF_ERROR) ok = false;
  if (!ok) *error = GifError("cannot encode a GIF frame", code);
  // At least 14 bytes must be there, so that a caller can cut off 13 at the front and the trailer
  // at the back.
  return ok && out->size() > kGifHeaderSize;
}

}  // namespace

bool EncodeGifFrame(const QuantisedGifFrame& frame, const QuantisedGifFrame* previous, int delayCentiseconds,
                    EncodedGifFrame* out, std::string* error) {
  if (previous != nullptr && (previous->width != frame.width || previous->height != frame.height)) {
    *error = "a GIF frame must have the size of the one before";
    return false;
  }
  const StoredGifPart part = StoredGifPartOf(frame, previous);
  std::vector<GifColorType> colours;
  for (const GifColour& c : frame.palette) colours.push_back(GifColorType{c.red, c.green, c.blue});
  // giflib copies the colours into the map, and again into the file's image record, so this map
  // stays ours to free whether or not the encoding succeeds.
  ColorMapObject* map = GifMakeMapObject(kColours, colours.data());
  if (map == nullptr) {
    *error = "out of memory for a GIF colour table";
    return false;
  }
  std::vector<uint8_t> gif;
  const bool ok = EncodeInMemory(frame.width, frame.height, &gif, error, [&](GifFileType* file) {
    GraphicsControlBlock control{};
    // The frame stays in place, so that the next one draws only what changes.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayCentiseconds;
    // The two libraries' marks for "no transparent colour" are translated explicitly; any other
    // value is a palette index.
    control.TransparentColor = part.transparent == kNoTransparentIndex ? NO_TRANSPARENT_COLOR : part.transparent;
    GifByteType extension[4];
    const size_t extensionLength = EGifGCBToExtension(&control, extension);
    bool written =
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength), extension) != GIF_ERROR &&
        EGifPutImageDesc(file, part.left, part.top, part.width, part.height, false, map) != GIF_ERROR;
    // The part's pixels lie row after row without padding: with a width of 10, row 3 starts at
    // index 30. The first failed line ends the loop.
    for (int y = 0; written && y < part.height; ++y)
      written = EGifPutLine(file, const_cast<GifPixelType*>(&part.indices[static_cast<size_t>(y) * part.width]),
                            part.width) != GIF_ERROR;
    return written;
  });
  GifFreeMapObject(map);
  if (!ok) return false;
  // The frame's own part: after the header, before the trailer.
  out->width = frame.width;
  out->height = frame.height;
  // Of a 500-byte GIF, bytes 13 to 498 are kept, 486 in all.
  out->bytes.assign(gif.begin() + kGifHeaderSize, gif.end() - 1);
  return true;
}

GifAnimation::~GifAnimation() { Abandon(); }

// Both members are reset, so a second call, or the destructor after Place, does nothing.
void GifAnimation::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) std::remove(tempPath_.c_str());
  tempPath_.clear();
}

bool GifAnimation::Append(const std::vector<uint8_t>& bytes, std::string* error) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes: if 600 of 1000 go out, the next turn starts at
    // offset 600 with 400 left.
    const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, as otherwise the loop could turn for ever without progress.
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
  // GIF stores each side in 16 bits, hence the upper limit.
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
    // Only the first 11 bytes are sent, the length the format fixes for an application identifier.
    // In kLoop, 1 names the loop sub-block and the two zeros are the 16-bit count.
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

  // The file is created only once the header has been encoded, so a failure before this point
  // leaves nothing on disk.
  fd_ = tool_files::CreateHiddenTempFile(path, &tempPath_, &why);
  if (fd_ < 0) {
    if (error != nullptr) *error = "cannot create " + path + ": " + why;
    return false;
  }
  path_ = path;
  width_ = width;
  height_ = height;
  delay_ = delayCentiseconds;
  if (!Append(header, error)) {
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
  std::shared_ptr<const GifPalette> palette = GifPalette::KeepOrChoose(frame, palette_);
  QuantisedGifFrame quantised;
  // The first frame has no predecessor and is stored whole. Later ones are compared with last_,
  // which only this overload updates, so an animation should keep to one overload throughout.
  if (!QuantiseGifFrame(frame, *palette, &quantised, &why) ||
      !EncodeGifFrame(quantised, frames_ > 0 ? &last_ : nullptr, delay_, &encoded, &why)) {
    if (error != nullptr) *error = why;
    return false;
  }
  if (!AddFrame(encoded, error)) return false;
  // The new frame becomes the base for the next only after its bytes are in the file; a failed
  // frame leaves last_ and palette_ unchanged.
  last_ = std::move(quantised);
  palette_ = std::move(palette);
  return true;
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

bool GifAnimation::Complete(std::string* error) {
  // With the file closed, a remaining temporary name means that Complete has already succeeded, so
  // calling it again is harmless.
  if (fd_ < 0) return !tempPath_.empty();
  const bool finished = Append({kGifTrailer}, error);
  // The result of the close is checked because some write errors are first reported there.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!finished || !closed) {
    if (finished && error != nullptr) *error = "cannot finish " + path_ + ": " + std::strerror(errno);
    Abandon();
    return false;
  }
  return true;
}

bool GifAnimation::Place(std::string* error) {
  // An open descriptor means that the trailer is still to come, so the file may not take its final
  // name yet.
  if (tempPath_.empty() || fd_ >= 0) {
    if (error != nullptr) *error = "the GIF " + path_ + " is not complete";
    return false;
  }
  std::string reason;
  const bool placed = tool_files::PlaceTempFile(tempPath_, path_, &reason);
  tempPath_.clear();
  if (!placed && error != nullptr) *error = "cannot write " + path_ + ": " + reason;
  return placed;
}

bool GifAnimation::Close(std::string* error) {
  // Nothing open and nothing awaiting its rename: closing twice, or without Open, succeeds.
  if (fd_ < 0 && tempPath_.empty()) return true;
  return Complete(error) && Place(error);
}

}  // namespace preview
