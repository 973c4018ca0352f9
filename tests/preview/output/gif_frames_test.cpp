// run.gif stores in each frame only what changed since the frame before:
// decoded back (by giflib), every frame shows exactly the pixels that a GIF
// of whole frames shows.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "preview/output/played_gif.h"
#include "preview/preview_test_support.h"
#include "tools/preview/output/frame_writer.h"
#include "tools/preview/output/gif_animation.h"

namespace preview_test {
namespace {

// The same pictures as a GIF of whole frames, each reduced to its colours
// as run.gif reduces it.
void WriteWholeFrameGif(const std::string& path, const std::vector<vengine::RgbImage>& pictures) {
  preview::GifAnimation gif;
  std::string error;
  ASSERT_TRUE(gif.Open(path, pictures[0].width, pictures[0].height, 4, &error)) << error;
  std::shared_ptr<const preview::GifPalette> palette;
  for (const vengine::RgbImage& picture : pictures) {
    preview::QuantisedGifFrame quantised;
    preview::EncodedGifFrame encoded;
    palette = preview::GifPalette::KeepOrChoose(picture, palette);
    ASSERT_TRUE(preview::QuantiseGifFrame(picture, *palette, &quantised, &error)) << error;
    ASSERT_TRUE(preview::EncodeGifFrame(quantised, nullptr, 4, &encoded, &error)) << error;
    ASSERT_TRUE(gif.AddFrame(encoded, &error)) << error;
  }
  ASSERT_TRUE(gif.Close(&error)) << error;
}

void Fill(vengine::RgbImage* image, int left, int top, int width, int height, vengine::Rgb colour) {
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) {
      uint8_t* p = &image->rgb[(static_cast<size_t>(y) * image->width + x) * 3];
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
}

// A sky of more colours than a GIF frame holds, so that each frame gets a
// table of its own, with a flake that moves over it.
vengine::RgbImage Sky(int width, int height, int flakeX, int flakeY) {
  vengine::RgbImage image = vengine::SolidImage(width, height, vengine::Rgb{});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      Fill(&image, x, y, 1, 1,
           vengine::Rgb{static_cast<uint8_t>(10 + y), static_cast<uint8_t>(20 + x / 2), static_cast<uint8_t>(60 + x + y)});
  if (flakeX >= 0) Fill(&image, flakeX, flakeY, 5, 5, vengine::Rgb{250, 250, 255});
  return image;
}

TEST(GifFrameDeltas, EveryFrameShowsWhatAWholeFrameShowsInARectangleAroundTheChange) {
  constexpr int w = 120, h = 90;
  const std::vector<vengine::RgbImage> pictures = {
      Sky(w, h, 10, 10),  Sky(w, h, 12, 14),  Sky(w, h, 12, 14),  // moved, then still
      Sky(w, h, -1, 0),   Sky(w, h, 100, 80),                     // gone, back in a corner
      vengine::SolidImage(w, h, vengine::Rgb{200, 30, 30}),       // every pixel changes
      Sky(w, h, 50, 40),
  };
  ScratchFolder scratch;
  preview::GifAnimation gif;
  std::string error;
  ASSERT_TRUE(gif.Open(scratch.File("delta.gif"), w, h, 4, &error)) << error;
  for (const vengine::RgbImage& picture : pictures) ASSERT_TRUE(gif.AddFrame(picture, &error)) << error;
  ASSERT_TRUE(gif.Close(&error)) << error;
  WriteWholeFrameGif(scratch.File("whole.gif"), pictures);

  const PlayedGif delta = PlayGif(scratch.File("delta.gif"));
  const PlayedGif whole = PlayGif(scratch.File("whole.gif"));
  ASSERT_EQ(delta.frames.size(), pictures.size());
  ASSERT_EQ(whole.frames.size(), pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(delta.frames[i].rgb, whole.frames[i].rgb) << "frame " << i;
  EXPECT_LT(std::filesystem::file_size(scratch.File("delta.gif")), std::filesystem::file_size(scratch.File("whole.gif")));

  // The first frame and the all-red one are whole; a still frame stores a
  // single pixel; a moving flake no more than the sky's colours that
  // changed with the new table, and at least the two places of the flake.
  const auto covers = [](const GifImageDesc& d, int x, int y) {
    return x >= d.Left && x < d.Left + d.Width && y >= d.Top && y < d.Top + d.Height;
  };
  EXPECT_EQ(delta.stored[0].desc.Width * delta.stored[0].desc.Height, w * h);
  EXPECT_EQ(delta.stored[5].desc.Width * delta.stored[5].desc.Height, w * h);
  EXPECT_EQ(delta.stored[2].desc.Width * delta.stored[2].desc.Height, 1);
  EXPECT_TRUE(covers(delta.stored[1].desc, 10, 10) && covers(delta.stored[1].desc, 16, 18));
  EXPECT_TRUE(covers(delta.stored[4].desc, 104, 84));
}

// Through the frame writer's threads: the frames of a run, as run.gif shows
// them, against a GIF of whole frames made from the run's PNG frames.
TEST(GifFrameDeltas, RunGifOfAHeadlessRunShowsEveryFrameAsWholeFramesWould) {
  ScratchFolder scratch;
  constexpr int w = 96, h = 64, frames = 24;
  preview::FrameWriterSetup setup;
  setup.folder = scratch.Path();
  setup.width = w;
  setup.height = h;
  setup.frameCount = frames;
  setup.threads = 4;
  preview::FrameWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(setup, &error)) << error;
  std::vector<vengine::RgbImage> pictures;
  for (int i = 0; i < frames; ++i) {
    pictures.push_back(Sky(w, h, (i * 7) % (w - 5), (i * 3) % (h - 5)));
    ASSERT_TRUE(writer.Add(i, pictures.back(), &error)) << error;
  }
  ASSERT_TRUE(writer.Finish(&error)) << error;
  for (int i = 0; i < frames; ++i)
    ASSERT_EQ(ReadRgb(scratch.File(preview::FrameFileName(i, frames))).rgb, pictures[static_cast<size_t>(i)].rgb);
  WriteWholeFrameGif(scratch.File("whole.gif"), pictures);
  const PlayedGif run = PlayGif(scratch.File("run.gif"));
  const PlayedGif whole = PlayGif(scratch.File("whole.gif"));
  ASSERT_EQ(run.frames.size(), static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) EXPECT_EQ(run.frames[i].rgb, whole.frames[i].rgb) << "frame " << i;
}

// A frame whose PNG cannot be written fails the run, and the frame after
// it, which waits for its colours, does not wait for ever.
TEST(GifFrameDeltas, AFrameWhosePngFailsFailsTheRunWithoutHanging) {
  ScratchFolder scratch;
  constexpr int w = 32, h = 24, frames = 12;
  std::filesystem::create_directory(scratch.File(preview::FrameFileName(3, frames)));
  preview::FrameWriterSetup setup;
  setup.folder = scratch.Path();
  setup.width = w;
  setup.height = h;
  setup.frameCount = frames;
  setup.threads = 3;
  preview::FrameWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(setup, &error)) << error;
  bool added = true;
  for (int i = 0; i < frames && added; ++i) added = writer.Add(i, Sky(w, h, i, i), &error);
  if (added) {
    EXPECT_FALSE(writer.Finish(&error));
  }
  EXPECT_NE(error.find(preview::FrameFileName(3, frames)), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(scratch.File("run.gif")));
}

}  // namespace
}  // namespace preview_test
