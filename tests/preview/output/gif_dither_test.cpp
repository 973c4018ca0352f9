// What run.gif shows of smooth skies, and that a still background keeps
// its indices from frame to frame: decoded back by giflib, as a viewer
// shows the animation.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "preview/output/played_gif.h"
#include "preview/preview_test_support.h"
#include "tools/preview/output/frame_writer.h"
#include "tools/preview/output/gif_animation.h"
#include "tools/preview/gif/gif_palette.h"

namespace preview_test {
namespace {

struct Colour {
  double r, g, b;
};

// One colour a row, from top to bottom.
vengine::RgbImage VerticalSky(int width, int height, Colour top, Colour bottom) {
  vengine::RgbImage image = vengine::SolidImage(width, height, vengine::Rgb{});
  for (int y = 0; y < height; ++y) {
    const double t = static_cast<double>(y) / (height - 1);
    const auto at = [t](double a, double b) { return static_cast<uint8_t>(std::lround(a + t * (b - a))); };
    const uint8_t row[3] = {at(top.r, bottom.r), at(top.g, bottom.g), at(top.b, bottom.b)};
    for (int x = 0; x < width; ++x) std::copy(row, row + 3, &image.rgb[(static_cast<size_t>(y) * width + x) * 3]);
  }
  return image;
}

// A soft flake: blended towards white, most in the middle.
void DrawFlake(vengine::RgbImage* image, int left, int top, int size) {
  for (int y = top; y < top + size; ++y)
    for (int x = left; x < left + size; ++x) {
      const double dx = x - left - (size - 1) / 2.0, dy = y - top - (size - 1) / 2.0;
      const double alpha = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / (size / 2.0));
      uint8_t* p = &image->rgb[(static_cast<size_t>(y) * image->width + x) * 3];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::lround(p[c] + alpha * (255 - p[c])));
    }
}

// Each channel of every pixel whose 9 x 9 box lies inside the picture,
// averaged over that box.
std::vector<double> BoxBlur9(const vengine::RgbImage& image) {
  const int w = image.width, h = image.height, r = 4;
  std::vector<double> out;
  for (int y = r; y < h - r; ++y)
    for (int x = r; x < w - r; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int v = y - r; v <= y + r; ++v)
          for (int u = x - r; u <= x + r; ++u) sum += image.rgb[(static_cast<size_t>(v) * w + u) * 3 + c];
        out.push_back(sum / 81.0);
      }
  return out;
}

double LargestBlurredDifference(const vengine::RgbImage& shown, const vengine::RgbImage& picture) {
  const std::vector<double> a = BoxBlur9(shown), b = BoxBlur9(picture);
  double largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
  return largest;
}

int TallestColumnRun(const vengine::RgbImage& image) {
  int tallest = 0;
  for (int x = 0; x < image.width; ++x) {
    int run = 0;
    for (int y = 0; y < image.height; ++y) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      run = y > 0 && std::equal(p, p + 3, p - image.width * 3) ? run + 1 : 1;
      tallest = std::max(tallest, run);
    }
  }
  return tallest;
}

struct SkyCase {
  const char* name;
  Colour top, bottom;
};

// A GIF frame holds 256 colours; these skies have more, one a row.
const SkyCase kSkies[] = {
    {"grey", {24, 24, 24}, {236, 236, 236}},
    {"blue", {18, 42, 96}, {168, 198, 250}},
    {"dusk", {70, 40, 110}, {240, 170, 120}},
};

// The skies as the scene's frames: a blurred GIF frame within a level of
// its picture (no bands, no casts), and no colour held down a column for
// more than 8 rows; also for a sky that follows another one, whose palette
// no longer fits.
TEST(GifDither, SkiesOfMoreColoursThanAFrameHoldsShowWithoutBands) {
  constexpr int w = 1280, h = 720;
  for (const SkyCase& sky : kSkies)
    for (const bool afterAnother : {false, true}) {
      SCOPED_TRACE(std::string(sky.name) + (afterAnother ? " after another sky" : ""));
      const vengine::RgbImage picture = VerticalSky(w, h, sky.top, sky.bottom);
      std::vector<vengine::RgbImage> pictures;
      if (afterAnother) pictures.push_back(VerticalSky(w, h, sky.bottom, {255, 0, 0}));
      pictures.push_back(picture);
      ScratchFolder scratch;
      preview::GifAnimation gif;
      std::string error;
      ASSERT_TRUE(gif.Open(scratch.File("sky.gif"), w, h, 4, &error)) << error;
      for (const vengine::RgbImage& p : pictures) ASSERT_TRUE(gif.AddFrame(p, &error)) << error;
      ASSERT_TRUE(gif.Close(&error)) << error;
      const PlayedGif shown = PlayGif(scratch.File("sky.gif"));
      ASSERT_EQ(shown.frames.size(), pictures.size());
      const vengine::RgbImage& last = shown.frames.back();
      const double blurred = LargestBlurredDifference(last, picture);
      const int run = TallestColumnRun(last);
      EXPECT_LE(blurred, 1.0);
      EXPECT_LE(run, 8);
      ::testing::Test::RecordProperty(std::string(sky.name) + (afterAnother ? "_after" : "") + "_blur_error",
                                      std::to_string(blurred));
      ::testing::Test::RecordProperty(std::string(sky.name) + (afterAnother ? "_after" : "") + "_column_run",
                                      run);
    }
}

struct Square {
  int left, top, size;
};

bool Inside(const Square& s, int x, int y) {
  return x >= s.left && x < s.left + s.size && y >= s.top && y < s.top + s.size;
}

// Flakes move over a still sky: the palette is kept, every sky pixel away
// from the flakes keeps its index, and a frame stores (not transparent)
// only pixels where a flake is or was, in a rectangle around them; the
// same through the frame writer's threads.
TEST(GifDither, AStillSkyKeepsItsIndicesWhileFlakesMove) {
  constexpr int w = 320, h = 240, frames = 10;
  const vengine::RgbImage sky = VerticalSky(w, h, kSkies[1].top, kSkies[1].bottom);
  std::vector<std::vector<Square>> flakes;
  std::vector<vengine::RgbImage> pictures;
  for (int i = 0; i < frames; ++i) {
    flakes.push_back({{20 + 13 * i, 10 + 9 * i, 9}, {200 - 5 * i, 30 + 17 * i, 14}});
    pictures.push_back(sky);
    for (const Square& s : flakes.back()) DrawFlake(&pictures.back(), s.left, s.top, s.size);
  }

  // The indices, frame against frame.
  std::shared_ptr<const preview::GifPalette> palette;
  std::vector<preview::QuantisedGifFrame> quantised(frames);
  for (int i = 0; i < frames; ++i) {
    std::shared_ptr<const preview::GifPalette> next = preview::GifPalette::KeepOrChoose(pictures[i], palette);
    if (i > 0) {
      EXPECT_EQ(next, palette) << "frame " << i << " chose a new palette";
    }
    palette = next;
    std::string error;
    ASSERT_TRUE(preview::QuantiseGifFrame(pictures[i], *palette, &quantised[i], &error)) << error;
  }
  for (int i = 1; i < frames; ++i) {
    int differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool nearAFlake = std::any_of(flakes[i].begin(), flakes[i].end(), [&](const Square& s) { return Inside(s, x, y); }) ||
                                std::any_of(flakes[i - 1].begin(), flakes[i - 1].end(), [&](const Square& s) { return Inside(s, x, y); });
        const size_t p = static_cast<size_t>(y) * w + x;
        if (!nearAFlake && quantised[i].indices[p] != quantised[i - 1].indices[p]) ++differing;
      }
    EXPECT_EQ(differing, 0) << "frame " << i;
  }

  // What the file stores, by the animation and by the frame writer.
  ScratchFolder scratch;
  std::string error;
  preview::GifAnimation gif;
  ASSERT_TRUE(gif.Open(scratch.File("flakes.gif"), w, h, 4, &error)) << error;
  for (const vengine::RgbImage& p : pictures) ASSERT_TRUE(gif.AddFrame(p, &error)) << error;
  ASSERT_TRUE(gif.Close(&error)) << error;
  preview::FrameWriterSetup setup;
  setup.folder = scratch.Path();
  setup.writePngFrames = false;
  setup.width = w;
  setup.height = h;
  setup.frameCount = frames;
  setup.threads = 3;
  preview::FrameWriter writer;
  ASSERT_TRUE(writer.Open(setup, &error)) << error;
  for (int i = 0; i < frames; ++i) ASSERT_TRUE(writer.Add(i, pictures[i], &error)) << error;
  ASSERT_TRUE(writer.Finish(&error)) << error;

  for (const char* name : {"flakes.gif", "run.gif"}) {
    SCOPED_TRACE(name);
    const PlayedGif shown = PlayGif(scratch.File(name));
    ASSERT_EQ(shown.stored.size(), static_cast<size_t>(frames));
    for (int i = 1; i < frames; ++i) {
      const StoredGifFrame& stored = shown.stored[i];
      ASSERT_NE(stored.transparent, NO_TRANSPARENT_COLOR) << "frame " << i;
      int strays = 0;
      for (int y = 0; y < stored.desc.Height; ++y)
        for (int x = 0; x < stored.desc.Width; ++x) {
          if (stored.indices[static_cast<size_t>(y) * stored.desc.Width + x] == stored.transparent) continue;
          const int sx = stored.desc.Left + x, sy = stored.desc.Top + y;
          const auto here = [&](const Square& s) { return Inside(s, sx, sy); };
          if (std::none_of(flakes[i].begin(), flakes[i].end(), here) &&
              std::none_of(flakes[i - 1].begin(), flakes[i - 1].end(), here))
            ++strays;
        }
      EXPECT_EQ(strays, 0) << "frame " << i << " stores sky pixels away from the flakes";
      int left = w, top = h, right = 0, bottom = 0;
      for (const auto* set : {&flakes[i], &flakes[i - 1]})
        for (const Square& s : *set) {
          left = std::min(left, s.left);
          top = std::min(top, s.top);
          right = std::max(right, s.left + s.size);
          bottom = std::max(bottom, s.top + s.size);
        }
      EXPECT_TRUE(stored.desc.Left >= left && stored.desc.Top >= top && stored.desc.Left + stored.desc.Width <= right &&
                  stored.desc.Top + stored.desc.Height <= bottom)
          << "frame " << i << " stores " << stored.desc.Width << " x " << stored.desc.Height << " at "
          << stored.desc.Left << ", " << stored.desc.Top;
    }
  }
}

}  // namespace
}  // namespace preview_test
