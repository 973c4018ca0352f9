// Surfaces: ids, pixel buffers with padded rows, origins and sizes, and the
// clipped pixel operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/engine.h"
#include "engine/surface_drawing.h"

namespace {

using vengine::Engine;
using vengine::Rgb;

// Checks surfaces from the id, through the layout of the pixel buffer, to drawing that is clipped
// at the edges. An id comes first and has no pixels until AllocSurfaceBits gives it some, whereas
// CreateSurface returns an id that is ready to draw on. Pixels take three bytes and rows are
// padded, so tests that look at raw bytes must step by the pitch and not by width times three. The
// last tests call the drawing helpers directly, without an engine.
TEST(SurfacePitch, RowsArePaddedToFourBytes) {
  struct Case {
    int32_t width, pitch;
  };
  // Width 4 needs 12 bytes and gets no padding, width 5 needs 15 and is rounded up to 16, and
  // width 641 needs 1923 and becomes 1924.
  for (const Case& c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16}, Case{7, 24},
                        Case{640, 1920}, Case{641, 1924}, Case{799, 2400}}) {
    EXPECT_EQ(vengine::SurfacePitch(c.width), c.pitch) << "width " << c.width;
  }
}

TEST(SurfaceIds, NeverRepeatAndStartAtTheFirstId) {
  Engine engine(64, 48, 1);
  std::set<int32_t> seen;
  int32_t id = -1;
  engine.AllocSurfaceId(&id);
  EXPECT_EQ(id, vengine::kFirstSurfaceId);
  seen.insert(id);
  for (int i = 0; i < 20; ++i) {
    int32_t next = -1;
    engine.AllocSurfaceId(&next);
    // Freeing the old id just before CreateSurface gives the engine a chance to hand it out again,
    // which the two inserts below would catch.
    engine.FreeSurfaceId(id);
    const int32_t created = engine.CreateSurface(2, 2);
    EXPECT_TRUE(seen.insert(next).second) << next;
    EXPECT_TRUE(seen.insert(created).second) << created;
    id = next;
  }
  // 21 ids were allocated and 20 freed, which leaves one. The 20 surfaces from CreateSurface still
  // exist but are not counted here, nor are they logged as AllocSurfaceId.
  EXPECT_EQ(engine.FilterSurfaceIds(), 1u);
  EXPECT_EQ(engine.Log().Count("AllocSurfaceId"), 21u);
  EXPECT_EQ(engine.Log().Count("FreeSurfaceId"), 20u);
}

TEST(SurfaceBits, AreZeroFilledWithPaddedRows) {
  Engine engine(64, 48, 1);
  int32_t id = -1;
  engine.AllocSurfaceId(&id);
  EXPECT_EQ(engine.GetSurfaceBits(id), nullptr);  // no pixels before AllocSurfaceBits
  uint8_t* bits = engine.AllocSurfaceBits(id, 5, 3);
  ASSERT_NE(bits, nullptr);
  const vengine::Surface* surface = engine.FindSurface(id);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->pitch, 16);
  // Five pixels take 15 bytes, padded to 16, and three such rows make 48.
  EXPECT_EQ(surface->bits.size(), 48u);
  EXPECT_EQ(surface->bits, std::vector<uint8_t>(48, 0));
  EXPECT_EQ(engine.GetSurfaceBits(id), bits);

  // Starts at -1, as the origin below does, so the values read afterwards must have been written
  // by the query.
  SurfaceSize size{-1, -1};
  engine.GetSurfaceSize(&size, id);
  EXPECT_EQ(size.width, 5);
  EXPECT_EQ(size.height, 3);
  SurfacePoint origin{-1, -1};
  engine.GetSurfaceOrigin(&origin, id);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);

  engine.FreeSurfaceBits(id);
  EXPECT_EQ(engine.GetSurfaceBits(id), nullptr);
  // The id outlives its pixels: after FreeSurfaceBits it can still be queried, and reports a size
  // of zero.
  engine.GetSurfaceSize(&size, id);
  EXPECT_EQ(size.width, 0);
  // FindSurface is absent from this list: looking at a surface that way leaves no trace in the
  // log.
  EXPECT_EQ(engine.Log().Lines(),
            (std::vector<std::string>{"AllocSurfaceId", "GetSurfaceBits 100", "AllocSurfaceBits 100 5 3",
                                      "GetSurfaceBits 100", "GetSurfaceSize 100", "GetSurfaceOrigin 100",
                                      "FreeSurfaceBits 100", "GetSurfaceBits 100", "GetSurfaceSize 100"}));
}

TEST(SurfaceBits, NonsensicalRequestsGiveNull) {
  Engine engine(64, 48, 1);
  int32_t id = -1;
  engine.AllocSurfaceId(&id);
  struct Case {
    int32_t id, width, height;
  };
  // Covers empty, negative and oversized sides and ids that were not handed out. At 1 by 1 << 30
  // the pitch is 4, so the buffer would need 2^32 bytes, more than 32-bit arithmetic can hold.
  for (const Case& c : {Case{id, 0, 10}, Case{id, 10, 0}, Case{id, -1, 10}, Case{id, 10, -5},
                        Case{id, 16385, 1}, Case{id, 1, 1 << 30}, Case{id + 1000, 10, 10}, Case{-1, 10, 10}}) {
    EXPECT_EQ(engine.AllocSurfaceBits(c.id, c.width, c.height), nullptr)
        << c.id << " " << c.width << "x" << c.height;
  }
  engine.FailAllocSurfaceBits(true);
  EXPECT_EQ(engine.AllocSurfaceBits(id, 10, 10), nullptr);
  engine.FailAllocSurfaceBits(false);
  // The same request that was just refused now succeeds, so neither the forced failure nor the bad
  // requests before it spoil the id.
  EXPECT_NE(engine.AllocSurfaceBits(id, 10, 10), nullptr);
}

TEST(SurfaceQueries, UnknownIdsReadAsNothing) {
  Engine engine(64, 48, 1);
  // Both structs start at 5 because an unknown id must overwrite them with zeros, not leave them
  // as they were.
  SurfacePoint origin{5, 5};
  SurfaceSize size{5, 5};
  engine.GetSurfaceOrigin(&origin, -1);
  engine.GetSurfaceSize(&size, 12345);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
  EXPECT_EQ(engine.GetSurfaceBits(-1), nullptr);
  engine.GetSurfaceOrigin(nullptr, -1);  // must not crash
  engine.GetSurfaceSize(nullptr, -1);
  EXPECT_TRUE(engine.Log().Contains("GetSurfaceOrigin -1"));
}

TEST(SurfaceOrigin, IsSetAndReported) {
  Engine engine(64, 48, 1);
  const int32_t id = engine.CreateSurface(100, 80, 16, 8);
  SurfacePoint origin{};
  engine.GetSurfaceOrigin(&origin, id);
  EXPECT_EQ(origin.x, 16);
  EXPECT_EQ(origin.y, 8);
  EXPECT_TRUE(engine.SetSurfaceOrigin(id, -3, 7));
  engine.GetSurfaceOrigin(&origin, id);
  EXPECT_EQ(origin.x, -3);
  EXPECT_EQ(origin.y, 7);
}

TEST(SurfaceResize, KeepsTheOverlap) {
  Engine engine(64, 48, 1);
  const int32_t id = engine.CreateSurface(4, 4);
  engine.FillSurface(id, 0, 0, 4, 4, Rgb{1, 2, 3});
  // The pitch grows from 12 to 20, so the kept pixels have to move row by row: pixel (3, 1) goes
  // from byte 21 to byte 29. A plain copy of the buffer would skew the picture.
  ASSERT_TRUE(engine.ResizeSurface(id, 6, 2));
  EXPECT_EQ(engine.FindSurface(id)->pitch, 20);
  EXPECT_EQ(engine.PixelAt(id, 3, 1), (Rgb{1, 2, 3}));
  EXPECT_EQ(engine.PixelAt(id, 4, 1), (Rgb{0, 0, 0}));
  EXPECT_FALSE(engine.PixelAt(id, 0, 2).has_value());
}

// Pixels are stored blue, green, red; a fill touches exactly the pixels
// inside both the rectangle and the surface, never the row padding.
TEST(SurfaceFill, ClipsAndKeepsPadding) {
  Engine engine(64, 48, 1);
  const int32_t id = engine.CreateSurface(5, 4);
  vengine::Surface* surface = engine.FindSurface(id);
  // Fills the padding as well, so that a stray write anywhere in the buffer shows up.
  std::fill(surface->bits.begin(), surface->bits.end(), 0xEE);
  // Asks for columns 3 to 12 and rows -1 to 1; on a 5 by 4 surface that leaves columns 3 and 4 of
  // rows 0 and 1.
  engine.FillSurface(id, 3, -1, 10, 3, Rgb{0x10, 0x20, 0x30});
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const bool inside = x >= 3 && y < 2;
      const Rgb expected = inside ? Rgb{0x10, 0x20, 0x30} : Rgb{0xEE, 0xEE, 0xEE};
      EXPECT_EQ(engine.PixelAt(id, x, y), expected) << x << "," << y;
    }
    // Byte 15 is the single padding byte of each 16-byte row, after five pixels of three bytes.
    EXPECT_EQ(surface->bits[static_cast<size_t>(y) * 16 + 15], 0xEE) << "padding of row " << y;
  }
  EXPECT_EQ(surface->bits[3 * 3 + 0], 0x30);  // blue first
  EXPECT_EQ(surface->bits[3 * 3 + 2], 0x10);
}

TEST(SurfaceFill, FarOutsideRectanglesChangeNothing) {
  Engine engine(64, 48, 1);
  const int32_t id = engine.CreateSurface(8, 8);
  const std::vector<uint8_t> before = engine.FindSurface(id)->bits;
  struct Case {
    int32_t x, y, w, h;
  };
  // The first two only touch an edge: x = 8 starts just past the last column, and -5 + 5 ends at
  // column 0. The INT32_MAX case would overflow if x + w were added in 32 bits and could then seem
  // to lie inside.
  for (const Case& c : {Case{8, 0, 5, 5}, Case{-5, 0, 5, 5}, Case{0, 0, 0, 8}, Case{0, 0, 8, -1},
                        Case{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, Case{INT32_MIN, 0, INT32_MAX, 8}}) {
    engine.FillSurface(id, c.x, c.y, c.w, c.h, Rgb{255, 255, 255});
    EXPECT_EQ(engine.FindSurface(id)->bits, before) << c.x << " " << c.y << " " << c.w << " " << c.h;
  }
}

TEST(SurfaceBlit, DrawsTheImageClipped) {
  Engine engine(64, 48, 1);
  const int32_t id = engine.CreateSurface(4, 4);
  vengine::RgbImage image;
  image.width = 3;
  image.height = 2;
  for (uint8_t i = 0; i < 6; ++i) {
    image.rgb.push_back(i);
    image.rgb.push_back(static_cast<uint8_t>(i + 10));
    image.rgb.push_back(static_cast<uint8_t>(i + 20));
  }
  // Column 0 of the image falls off the left and its second row lands on y = 4, below the surface.
  // Only image pixels 1 and 2 remain, at x = 0 and x = 1.
  engine.BlitSurface(id, -1, 3, image);
  EXPECT_EQ(engine.PixelAt(id, 0, 3), (Rgb{1, 11, 21}));
  EXPECT_EQ(engine.PixelAt(id, 1, 3), (Rgb{2, 12, 22}));
  EXPECT_EQ(engine.PixelAt(id, 2, 3), (Rgb{0, 0, 0}));
  EXPECT_EQ(engine.PixelAt(id, 0, 2), (Rgb{0, 0, 0}));
}

// A solid picture of a grey is written as one byte throughout, of any
// other colour pixel by pixel: either way every pixel is the colour.
TEST(SolidImage, EveryPixelIsTheColour) {
  for (const Rgb colour : {Rgb{0, 0, 0}, Rgb{9, 9, 9}, Rgb{250, 10, 10}, Rgb{1, 2, 3}}) {
    const vengine::RgbImage image = vengine::SolidImage(5, 3, colour);
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    // 5 * 3 pixels of three bytes: unlike a surface, an image has no padding between rows.
    ASSERT_EQ(image.rgb.size(), 45u);
    for (size_t i = 0; i < image.rgb.size(); i += 3)
      EXPECT_EQ((Rgb{image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]}), colour) << i / 3;
  }
  EXPECT_TRUE(vengine::SolidImage(0, 3, Rgb{1, 1, 1}).rgb.empty());
}

TEST(CopyRect, SkipsEverythingOutsideEitherSurface) {
  vengine::Surface source, dest;
  for (vengine::Surface* s : {&source, &dest}) {
    s->width = 4;
    s->height = 3;
    s->pitch = vengine::SurfacePitch(4);
  }
  source.bits.assign(36, 0);
  dest.bits.assign(36, 0);
  // Each source pixel carries its own coordinates in red and green, so a copied pixel tells where
  // it came from. The constant 9 in blue sets even source (0, 0) apart from an untouched, black
  // destination.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) vengine::SetPixel(source, x, y, Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9});
  // Destination (x, y) takes source (x - 3, y + 1).
  vengine::CopyRect(dest, 2, -1, source, -1, 0, 10, 10);
  // dest (2, 0) takes source (-1, 1): outside; dest (3, 0) takes source (0, 1).
  EXPECT_EQ(vengine::PixelAt(dest, 2, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(vengine::PixelAt(dest, 3, 0), (Rgb{0, 1, 9}));
  EXPECT_EQ(vengine::PixelAt(dest, 3, 1), (Rgb{0, 2, 9}));
  // Would take source (0, 3), one row below the source's last.
  EXPECT_EQ(vengine::PixelAt(dest, 3, 2), (Rgb{0, 0, 0}));
  // Lies left of the rectangle, which starts at column 2.
  EXPECT_EQ(vengine::PixelAt(dest, 1, 0), (Rgb{0, 0, 0}));
}

}  // namespace
