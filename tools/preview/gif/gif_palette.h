// The 256 colours of a GIF animation's frames and the ordered dither that
// reduces a frame to them.
//
// A palette is chosen from a frame's own colours (a variance-splitting
// median cut, plus a ramp from the picture's main colour to white, where
// snow blends) and then kept for the frames after it as long as it shows
// them about as well as it showed the frame it was chosen from. Each
// colour is shown as a mix of two palette entries whose blend comes
// closest to it, in the proportion that the 8 x 8 threshold matrix at the
// pixel's place decides. So a pixel's index depends only on its colour,
// its place and the palette: a still background is dithered the same way
// in every frame, and only what moved differs from the frame before.
//
// A palette is shared between threads once made; what it caches about
// colours it has seen is filled by whichever thread sees them first and
// never changes what a colour becomes.
#ifndef SNOW_PREVIEW_GIF_GIF_PALETTE_H
#define SNOW_PREVIEW_GIF_GIF_PALETTE_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/surface_drawing.h"

namespace preview {

// One entry of a GIF colour table.
struct GifColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

class GifPalette {
 public:
  static constexpr int kColours = 256;

  // A palette for frame's colours (a frame of no pixels gets black).
  static std::shared_ptr<const GifPalette> ChooseFor(const vengine::RgbImage& frame);
  // The palette to reduce frame to after a frame reduced to previous:
  // previous while it still fits frame's colours, else one chosen for
  // frame. previous may be null (the first frame).
  static std::shared_ptr<const GifPalette> KeepOrChoose(const vengine::RgbImage& frame,
                                                       std::shared_ptr<const GifPalette> previous);

  const std::array<GifColour, kColours>& Colours() const { return colours_; }
  // Whether frame's colours are shown about as well as those of the frame
  // the palette was chosen from.
  bool Fits(const vengine::RgbImage& frame) const;
  // Writes frame.width * frame.height indices, rows from the top.
  void Dither(const vengine::RgbImage& frame, uint8_t* indices) const;

  GifPalette(const GifPalette&) = delete;
  GifPalette& operator=(const GifPalette&) = delete;

 private:
  // How a colour is shown: entries low and high, high taking mix of 64
  // places of the threshold matrix.
  struct Mix {
    uint8_t low = 0;
    uint8_t high = 0;
    uint8_t mix = 0;  // 0 to 64
  };
  // Over sampled pixels of a frame: the mean squared distance between a
  // colour and its mix, and the share of colours far from theirs.
  struct Fidelity {
    double meanSquaredError = 0;
    double farShare = 0;
  };

  GifPalette();
  Mix MixFor(uint32_t rgb) const;
  Mix WorkOutMix(uint32_t rgb) const;
  Fidelity MeasureFidelity(const vengine::RgbImage& frame) const;

  std::array<GifColour, kColours> colours_{};
  std::array<int32_t, kColours> red_{}, green_{}, blue_{};
  Fidelity chosenFidelity_;
  // A colour's mix by a hash of the colour, one colour a slot: bit 63
  // set, the colour in bits 24 to 47, low, high and mix below.
  std::unique_ptr<std::atomic<uint64_t>[]> mixCache_;
};

}  // namespace preview

#endif
