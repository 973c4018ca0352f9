// Makes the pictures of the bundled default scene, so that the project
// ships no image it did not make itself (its flakes come from
// snow-pack --make, as a script author's would):
//
//   landscape.png                       the background: night sky, moon,
//                                       mountains, a snow field and a hill
//                                       with fir trees in front
//   hill.png                            the mask of that hill and its trees
//                                       (white where they are), for a layer
//                                       region that hides the snow behind it
//   textbox.png                         a framed "LET IT SNOW" panel
//
//   make_scene_images FOLDER
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/png_images.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The hill's mask covers the screen from this row down; the trees reach up
// to it.
constexpr int kHillMaskTop = 260;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
double Smooth(double edge0, double edge1, double x) {
  const double t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}
uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(Clamp01(v / 255.0) * 255.0)); }

struct Colour {
  double r, g, b;
};
Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

bool Write(const std::filesystem::path& path, const vengine::PngImage& image) {
  std::string error;
  if (vengine::WritePngFile(path.string(), image, &error)) return true;
  std::fprintf(stderr, "make_scene_images: %s\n", error.c_str());
  return false;
}

// The top edge of the far mountains and of the foreground hill at column x.
double MountainTop(double x) { return 232 + 34 * std::sin(x * 0.012 + 0.6) + 16 * std::sin(x * 0.037 + 2.1); }
double HillTop(double x) { return 378 + 26 * std::sin(x * 0.008 + 0.4) + 9 * std::sin(x * 0.029 + 1.3); }

struct Tree {
  double x;       // centre of the trunk
  double height;  // from the hill's top up to the tip
  double width;   // at the base
};
const Tree kTrees[] = {{70, 88, 44}, {118, 60, 32}, {455, 96, 48}, {505, 70, 36}, {560, 110, 54}};

// Coverage (0 to 1) of the hill and its trees at a pixel, anti-aliased over
// about one pixel.
double HillCoverage(double x, double y) {
  double cover = Smooth(-0.75, 0.75, y - HillTop(x));
  for (const Tree& tree : kTrees) {
    const double base = HillTop(tree.x) + 6;
    const double tip = base - tree.height;
    if (y < tip - 1 || y > base + 1) continue;
    const double halfWidth = (y - tip) / tree.height * tree.width / 2;
    cover = std::max(cover, Smooth(-0.75, 0.75, halfWidth - std::fabs(x - tree.x)) * Smooth(-0.75, 0.75, y - tip));
  }
  return cover;
}

bool IsTreePixel(double x, double y) {
  return HillCoverage(x, y) > 0 && y < HillTop(x) + 0.75;
}

vengine::PngImage Landscape() {
  vengine::PngImage image{kWidth, kHeight, 3, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3)};
  const Colour skyTop{10, 16, 40}, skyLow{58, 78, 120};
  const Colour rock{48, 58, 88}, snowCap{150, 162, 192};
  const Colour fieldFar{96, 112, 150}, fieldNear{160, 172, 202};
  const Colour hillLit{226, 232, 244}, hillShade{170, 182, 210};
  const Colour fir{22, 44, 40};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      Colour c = Mix(skyTop, skyLow, Clamp01(y / 300.0));
      // A soft moon with a halo.
      const double moon = std::hypot(x - 520.0, y - 78.0);
      c = Mix(c, Colour{236, 236, 214}, Smooth(27, 25, moon));
      c = Mix(c, Colour{120, 130, 160}, 0.35 * Smooth(90, 26, moon) * (1 - Smooth(25, 24, moon)));
      const double mountain = MountainTop(x);
      if (y >= mountain - 0.5) {
        const double depth = y - mountain;
        const Colour face = Mix(snowCap, rock, Smooth(4, 22, depth));
        c = Mix(c, face, Smooth(-0.5, 0.5, depth));
      }
      if (y >= 300) c = Mix(c, Mix(fieldFar, fieldNear, Clamp01((y - 300) / 120.0)), Smooth(300, 312, y));
      const double hill = HillCoverage(x, y);
      if (hill > 0) {
        Colour ground = Mix(hillLit, hillShade, Clamp01((y - HillTop(x)) / 90.0));
        if (IsTreePixel(x, y)) ground = fir;
        c = Mix(c, ground, hill);
      }
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * kWidth + x) * 3];
      p[0] = Byte(c.r);
      p[1] = Byte(c.g);
      p[2] = Byte(c.b);
    }
  return image;
}

vengine::PngImage HillMask() {
  const int height = kHeight - kHillMaskTop;
  vengine::PngImage image{kWidth, height, 1, std::vector<uint8_t>(static_cast<size_t>(kWidth) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < kWidth; ++x)
      image.pixels[static_cast<size_t>(y) * kWidth + x] = Byte(HillCoverage(x, y + kHillMaskTop) * 255);
  return image;
}

// 5 x 7 capitals, one row a byte, the high bit of the five on the left.
struct Glyph {
  char letter;
  uint8_t rows[7];
};
const Glyph kFont[] = {
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
};

const Glyph* GlyphFor(char c) {
  for (const Glyph& glyph : kFont)
    if (glyph.letter == c) return &glyph;
  return nullptr;
}

vengine::PngImage TextBox() {
  constexpr int w = 288, h = 64, scale = 4;
  const std::string text = "LET IT SNOW";
  vengine::PngImage image{w, h, 3, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  auto put = [&](int x, int y, Colour c) {
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * w + x) * 3];
    p[0] = Byte(c.r);
    p[1] = Byte(c.g);
    p[2] = Byte(c.b);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool border = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
      const bool inner = x == 5 || y == 5 || x == w - 6 || y == h - 6;
      put(x, y, border ? Colour{205, 214, 236} : inner ? Colour{88, 104, 150} : Mix(Colour{24, 32, 64}, Colour{16, 22, 46}, y / double(h)));
    }
  const int textWidth = static_cast<int>(text.size()) * 6 * scale - scale;
  const int left = (w - textWidth) / 2, top = (h - 7 * scale) / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* glyph = GlyphFor(text[i]);
    if (glyph == nullptr) continue;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        if ((glyph->rows[row] & (0x10 >> col)) == 0) continue;
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            put(left + static_cast<int>(i) * 6 * scale + col * scale + dx, top + row * scale + dy,
                Colour{240, 244, 255});
      }
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scene_images FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "make_scene_images: cannot make %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  const bool ok = Write(folder / "landscape.png", Landscape()) &&
                  Write(folder / "hill.png", HillMask()) && Write(folder / "textbox.png", TextBox());
  return ok ? 0 : 1;
}
