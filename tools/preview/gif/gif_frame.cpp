#include "tools/preview/gif/gif_frame.h"

#include <algorithm>
#include <array>

namespace preview {

namespace {

constexpr int kColours = GifPalette::kColours;

}  // namespace

bool QuantiseGifFrame(const vengine::RgbImage& frame, const GifPalette& palette, QuantisedGifFrame* out,
                      std::string* error) {
  const size_t count = static_cast<size_t>(frame.width) * frame.height;
  if (frame.width <= 0 || frame.height <= 0 || frame.width > 65535 || frame.height > 65535 ||
      frame.rgb.size() != count * 3) {
    *error = "not a whole frame to encode";
    return false;
  }
  out->width = frame.width;
  out->height = frame.height;
  out->palette.assign(palette.Colours().begin(), palette.Colours().end());
  out->indices.resize(count);
  palette.Dither(frame, out->indices.data());
  return true;
}

namespace {

// A palette entry as one number, so that two pixels compare in one step.
std::array<uint32_t, kColours> ColourKeys(const QuantisedGifFrame& frame) {
  std::array<uint32_t, kColours> keys{};
  for (size_t i = 0; i < keys.size() && i < frame.palette.size(); ++i) {
    const GifColour& c = frame.palette[i];
    keys[i] = uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
  }
  return keys;
}

StoredGifPart WholeFrame(const QuantisedGifFrame& frame) {
  return StoredGifPart{0, 0, frame.width, frame.height, kNoTransparentIndex, frame.indices};
}

// Written with plain pointers: the sanitizer build runs it for every pixel
// of every frame unoptimised.
StoredGifPart ChangedPart(const QuantisedGifFrame& frame, const QuantisedGifFrame& previous) {
  const int w = frame.width, h = frame.height;
  const size_t pixels = static_cast<size_t>(w) * h;
  const std::array<uint32_t, kColours> keyArray = ColourKeys(frame);
  const std::array<uint32_t, kColours> previousKeyArray = ColourKeys(previous);
  const uint32_t* keys = keyArray.data();
  const uint32_t* previousKeys = previousKeyArray.data();
  const uint8_t* now = frame.indices.data();
  const uint8_t* before = previous.indices.data();
  std::vector<uint8_t> changedBytes(pixels);
  uint8_t* changed = changedBytes.data();
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const size_t row = static_cast<size_t>(y) * w;
    int rowLeft = w, rowRight = -1;
    for (int x = 0; x < w; ++x) {
      const size_t i = row + x;
      if (keys[now[i]] == previousKeys[before[i]]) continue;
      changed[i] = 1;
      if (rowLeft == w) rowLeft = x;
      rowRight = x;
    }
    if (rowRight < 0) continue;
    left = std::min(left, rowLeft);
    right = std::max(right, rowRight);
    if (top == h) top = y;
    bottom = y;
  }
  if (right < 0) left = right = top = bottom = 0;
  StoredGifPart part{left, top, right - left + 1, bottom - top + 1, kNoTransparentIndex, {}};
  bool used[kColours] = {};
  for (int y = top; y <= bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * w;
    for (int x = left; x <= right; ++x)
      if (changed[row + x] != 0) used[now[row + x]] = true;
  }
  for (int index = 0; index < kColours; ++index)
    if (!used[index]) {
      part.transparent = index;
      break;
    }
  part.indices.resize(static_cast<size_t>(part.width) * part.height);
  uint8_t* out = part.indices.data();
  const bool hasTransparent = part.transparent != kNoTransparentIndex;
  const uint8_t transparent = hasTransparent ? static_cast<uint8_t>(part.transparent) : 0;
  for (int y = top; y <= bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * w;
    for (int x = left; x <= right; ++x) {
      const size_t i = row + x;
      *out++ = hasTransparent && changed[i] == 0 ? transparent : now[i];
    }
  }
  return part;
}

}  // namespace

StoredGifPart StoredGifPartOf(const QuantisedGifFrame& frame, const QuantisedGifFrame* previous) {
  return previous != nullptr ? ChangedPart(frame, *previous) : WholeFrame(frame);
}

int RealTimeGifDelay(int64_t index, int frameIntervalMs) {
  const auto centiseconds = [&](int64_t frame) { return (frame * frameIntervalMs + 5) / 10; };
  return static_cast<int>(centiseconds(index + 1) - centiseconds(index));
}

}  // namespace preview
