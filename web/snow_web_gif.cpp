// The page's GIF frames: each frame of an export reduced to the palette and
// dither of the previewer's GIF (tools/preview/gif), and the part of it to
// store after the frame before, so that the page's GIF shows the pixels of
// `snow-preview --gif` for the same frames. The page's worker writes the
// parts into the file.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>

#include "snow/filter_timing.h"
#include "tools/preview/gif/gif_frame.h"
#include "tools/preview/gif/gif_palette.h"

namespace {

struct GifExport {
  std::shared_ptr<const preview::GifPalette> palette;
  preview::QuantisedGifFrame last;
  preview::StoredGifPart part;  // of the frame added last
  uint8_t colours[preview::GifPalette::kColours * 3] = {};
  int64_t frames = 0;
  int delay = 0;
  std::string error;
};

std::unique_ptr<GifExport> gGif;

}  // namespace

extern "C" {

// A new animation: its first frame is stored whole.
EMSCRIPTEN_KEEPALIVE void snow_web_gif_start() { gGif = std::make_unique<GifExport>(); }

// The next frame, width * height RGB pixels, rows from the top: 1 when its
// part is ready (snow_web_gif_part, _indices, _colours), 0 with the reason
// in snow_web_gif_error.
EMSCRIPTEN_KEEPALIVE int snow_web_gif_add(const uint8_t* rgb, int width, int height) {
  if (gGif == nullptr) return 0;
  GifExport& gif = *gGif;
  if (gif.frames > 0 && (width != gif.last.width || height != gif.last.height)) {
    gif.error = "a GIF frame must be " + std::to_string(gif.last.width) + " x " + std::to_string(gif.last.height);
    return 0;
  }
  vengine::RgbImage frame;
  frame.width = width;
  frame.height = height;
  if (width > 0 && height > 0) frame.rgb.assign(rgb, rgb + static_cast<size_t>(width) * height * 3);
  std::shared_ptr<const preview::GifPalette> palette = preview::GifPalette::KeepOrChoose(frame, gif.palette);
  preview::QuantisedGifFrame quantised;
  if (!preview::QuantiseGifFrame(frame, *palette, &quantised, &gif.error)) return 0;
  gif.part = preview::StoredGifPartOf(quantised, gif.frames > 0 ? &gif.last : nullptr);
  gif.delay = preview::RealTimeGifDelay(gif.frames, kFrameIntervalMs);
  for (size_t i = 0; i < quantised.palette.size(); ++i) {
    gif.colours[i * 3] = quantised.palette[i].red;
    gif.colours[i * 3 + 1] = quantised.palette[i].green;
    gif.colours[i * 3 + 2] = quantised.palette[i].blue;
  }
  gif.last = std::move(quantised);
  gif.palette = std::move(palette);
  ++gif.frames;
  return 1;
}

// The stored part of the frame added last: 0 left, 1 top, 2 width,
// 3 height, 4 the transparent index (-1 for none), 5 the delay in 1/100 s.
EMSCRIPTEN_KEEPALIVE int snow_web_gif_part(int which) {
  if (gGif == nullptr) return 0;
  const preview::StoredGifPart& part = gGif->part;
  const int values[] = {part.left, part.top, part.width, part.height, part.transparent, gGif->delay};
  return which >= 0 && which < 6 ? values[which] : 0;
}
// Its indices, width * height, and its colour table, 256 RGB triples.
EMSCRIPTEN_KEEPALIVE const uint8_t* snow_web_gif_indices() { return gGif ? gGif->part.indices.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE const uint8_t* snow_web_gif_colours() { return gGif ? gGif->colours : nullptr; }
EMSCRIPTEN_KEEPALIVE const char* snow_web_gif_error() { return gGif ? gGif->error.c_str() : "no GIF is started"; }

// Drops the animation's frames (a finished or cancelled export).
EMSCRIPTEN_KEEPALIVE void snow_web_gif_end() { gGif.reset(); }

}  // extern "C"
