// The GIFs the previewer writes read back with giflib and played as a
// viewer plays them: each frame drawn over the last (every frame leaves
// itself in place), its transparent pixels leaving what was there.
#ifndef SNOW_TESTS_PREVIEW_OUTPUT_PLAYED_GIF_H
#define SNOW_TESTS_PREVIEW_OUTPUT_PLAYED_GIF_H

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/surface_drawing.h"

namespace preview_test {

// What one frame of the file stores.
struct StoredGifFrame {
  GifImageDesc desc{};                     // the rectangle it stores
  int transparent = NO_TRANSPARENT_COLOR;  // the index that leaves a pixel as it was
  std::vector<uint8_t> indices;            // desc.Width x desc.Height, rows from the top
  int delay = 0;                           // how long it shows, in 1/100 s
};

struct PlayedGif {
  int width = 0;
  int height = 0;
  std::vector<vengine::RgbImage> frames;  // what shows, frame by frame
  std::vector<StoredGifFrame> stored;
};

inline PlayedGif PlayGif(const std::string& path) {
  PlayedGif played;
  int code = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &code);
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return played;
  EXPECT_EQ(DGifSlurp(file), GIF_OK);
  played.width = file->SWidth;
  played.height = file->SHeight;
  vengine::RgbImage canvas = vengine::SolidImage(file->SWidth, file->SHeight, vengine::Rgb{});
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(file, i, &control);
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    const GifImageDesc& desc = image.ImageDesc;
    EXPECT_LE(desc.Left + desc.Width, file->SWidth);
    EXPECT_LE(desc.Top + desc.Height, file->SHeight);
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : file->SColorMap;
    for (int y = 0; y < desc.Height; ++y)
      for (int x = 0; x < desc.Width; ++x) {
        const int index = image.RasterBits[y * desc.Width + x];
        if (index == control.TransparentColor) continue;
        const GifColorType colour = map->Colors[index];
        uint8_t* p = &canvas.rgb[(static_cast<size_t>(desc.Top + y) * canvas.width + desc.Left + x) * 3];
        p[0] = colour.Red;
        p[1] = colour.Green;
        p[2] = colour.Blue;
      }
    played.frames.push_back(canvas);
    played.stored.push_back(StoredGifFrame{
        desc, control.TransparentColor,
        std::vector<uint8_t>(image.RasterBits, image.RasterBits + static_cast<size_t>(desc.Width) * desc.Height),
        control.DelayTime});
  }
  DGifCloseFile(file, &code);
  return played;
}

}  // namespace preview_test

#endif
