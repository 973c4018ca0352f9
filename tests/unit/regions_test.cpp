// Layer regions and clip rectangles: the forms of SetLayerRegion and
// SetLayerClip, what each leaves in the layer records and in the coverage
// map, what a failure leaves behind, and regions that reach off the screen.
// Masks come from the engine's archive, so every region goes through the
// real loading path.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "filter_fixture.h"
#include "platform/platform.h"
#include "plugin/filter_state.h"

namespace {

using vengine::ArgList;

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// A mask whose bytes the alpha code holds exactly (0, 255 or a ramp entry),
// with zeros scattered through it so that a bit set in the wrong place or
// for a zero byte shows.
std::vector<uint8_t> PatternMask(int32_t width, int32_t height, uint32_t seed) {
  std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < mask.size(); ++i) {
    const uint32_t h = static_cast<uint32_t>(i) * 2654435761u + seed * 40503u;
    const uint32_t pick = (h >> 13) % 7;
    mask[i] = pick < 2 ? 0 : pick == 2 ? 255 : vengine::kAlphaRamp[1 + (h >> 17) % 99];
  }
  return mask;
}

// Layer k's bit over the whole screen, one byte (0 or 1) per pixel.
using BitPlane = std::vector<uint8_t>;

class Regions : public FilterFixture {
 protected:
  int32_t W() const { return gState->width; }
  int32_t H() const { return gState->height; }
  size_t Pixels() const { return static_cast<size_t>(W()) * static_cast<size_t>(H()); }

  // Puts the mask into the archive under name; its bytes must survive the
  // alpha code unchanged.
  void AddMask(const std::string& name, int32_t width, int32_t height, const std::vector<uint8_t>& bytes) {
    const auto encoded = vengine::EncodeAlphaRecord(bytes.data(), width, height);
    ASSERT_TRUE(encoded.has_value()) << name;
    ASSERT_EQ(encoded->quantised, bytes) << name << ": mask bytes the alpha code cannot hold";
    engine().Images().AddRecord(name, encoded->record);
  }

  int32_t Region(const ArgList& afterCommand) {
    ArgList args;
    args.Num(CommandSetLayerRegion);
    for (const auto& item : afterCommand.Items()) Append(args, item);
    return Run(args);
  }

  static void Append(ArgList& args, const ArgList::Item& item) {
    if (item.raw) {
      args.Other(item.kind, item.value);
      return;
    }
    switch (item.kind) {
      case ArgNumber: args.Num(static_cast<int32_t>(item.value)); break;
      case ArgString: args.Str(item.text); break;
      case ArgNumberVar: args.NumVar(item.text); break;
      case ArgNumberRef: args.NumRef(item.text); break;
      case ArgStringVar: args.StrVar(item.text); break;
      default: args.Other(item.kind, item.value); break;
    }
  }

  BitPlane Plane(int32_t layer) const {
    BitPlane plane(Pixels());
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = (gState->coverage[i] >> layer) & 1u;
    return plane;
  }

  // What the bit of a region must be: set exactly for the screen pixels that
  // lie inside the rectangle and whose mask byte is nonzero.
  BitPlane Expected(int64_t x, int64_t y, int32_t width, int32_t height, const std::vector<uint8_t>& mask) const {
    BitPlane plane(Pixels());
    for (int64_t py = 0; py < H(); ++py) {
      for (int64_t px = 0; px < W(); ++px) {
        const int64_t c = px - x, r = py - y;
        if (c < 0 || r < 0 || c >= width || r >= height) continue;
        plane[static_cast<size_t>(py * W() + px)] = mask[static_cast<size_t>(r * width + c)] != 0 ? 1 : 0;
      }
    }
    return plane;
  }

  // "" when equal, otherwise how many pixels differ and the first of them.
  std::string PlaneDiff(const BitPlane& actual, const BitPlane& expected) const {
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
      if (actual[i] != expected[i]) {
        if (wrong++ == 0) first = i;
      }
    }
    if (wrong == 0) return "";
    std::ostringstream out;
    out << wrong << " pixels differ, first at (" << first % W() << ", " << first / W() << "): bit "
        << int{actual[first]} << ", expected " << int{expected[first]};
    return out.str();
  }

  std::vector<uint32_t> MapWords() const { return std::vector<uint32_t>(gState->coverage, gState->coverage + Pixels()); }

  // The map with one layer's bit taken out of every word.
  std::vector<uint32_t> MapWithout(int32_t layer) const {
    std::vector<uint32_t> words = MapWords();
    for (uint32_t& w : words) w &= ~(1u << layer);
    return words;
  }

  static void ExpectClip(const SnowLayer& l, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    EXPECT_EQ(l.clipLeft, left);
    EXPECT_EQ(l.clipTop, top);
    EXPECT_EQ(l.clipRight, right);
    EXPECT_EQ(l.clipBottom, bottom);
  }

  // A layer with no mask, the whole screen as region and clip, opacity 256.
  void ExpectReset(int32_t layer) {
    const SnowLayer& l = gLayers[layer];
    EXPECT_EQ(l.regionMask, nullptr);
    EXPECT_EQ(l.regionX, 0);
    EXPECT_EQ(l.regionY, 0);
    EXPECT_EQ(l.regionWidth, W());
    EXPECT_EQ(l.regionHeight, H());
    EXPECT_EQ(l.regionOpacity, 256);
    EXPECT_EQ(l.regionDefaulted, 0);
    ExpectClip(l, 0, 0, W(), H());
    EXPECT_EQ(PlaneDiff(Plane(layer), BitPlane(Pixels())), "");
  }

  // The 4 x 2 mask with first row 0, 255, 0, 7 and second row all 0.
  const std::vector<uint8_t> kSmall = {0, 255, 0, 7, 0, 0, 0, 0};

  void SetUp() override {
    FilterFixture::SetUp();
    AddMask("N", 4, 2, kSmall);
  }
};

struct LayerBytes {
  unsigned char bytes[sizeof(gLayers)];
};
LayerBytes SnapshotLayers() {
  LayerBytes s;
  std::memcpy(s.bytes, static_cast<const void*>(gLayers), sizeof gLayers);
  return s;
}
bool SameLayers(const LayerBytes& a) { return std::memcmp(a.bytes, static_cast<const void*>(gLayers), sizeof gLayers) == 0; }

TEST_F(Regions, LayerAloneMakesTheFullScreenDefaultOnce) {
  ASSERT_EQ(gState->coverage, nullptr);
  ASSERT_EQ(Region(ArgList().Num(3)), FILTER_OK);

  ASSERT_NE(gState->coverage, nullptr);
  EXPECT_EQ(AlignedBlockSize(gState->coverage), Pixels() * 4);
  for (size_t i = 0; i < Pixels(); ++i) ASSERT_EQ(gState->coverage[i], 1u << 3) << "word " << i;
  const SnowLayer& l = gLayers[3];
  ASSERT_NE(l.regionMask, nullptr);
  EXPECT_EQ(AlignedBlockSize(l.regionMask), Pixels());
  for (size_t i = 0; i < Pixels(); ++i) ASSERT_EQ(l.regionMask[i], 255) << "mask byte " << i;
  EXPECT_EQ(l.regionOpacity, 0);
  EXPECT_EQ(l.regionDefaulted, 1);
  EXPECT_EQ(l.regionX, 0);
  EXPECT_EQ(l.regionY, 0);
  EXPECT_EQ(l.regionWidth, W());
  EXPECT_EQ(l.regionHeight, H());
  ExpectClip(l, 0, 0, W(), H());

  // Once defaulted, the layer alone changes nothing: not an opacity given
  // since, not a clip set since, not the mask block.
  ASSERT_EQ(Region(ArgList().Num(3).Num(77)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(3).Num(1).Num(2).Num(3).Num(4)), FILTER_OK);
  const LayerBytes before = SnapshotLayers();
  const std::vector<uint32_t> words = MapWords();
  const int64_t blocks = PlatformLiveHeapBlocks();
  EXPECT_EQ(Region(ArgList().Num(3)), FILTER_OK);
  EXPECT_TRUE(SameLayers(before));
  EXPECT_EQ(MapWords(), words);
  EXPECT_EQ(PlatformLiveHeapBlocks(), blocks);
  EXPECT_EQ(l.regionOpacity, 78);
  ExpectClip(l, 1, 2, 4, 6);
}

TEST_F(Regions, OpacityOnlyFormStoresValuePlusOne) {
  engine().SetNumberVar("v", 0);
  engine().SetNumberRef("r", 0);
  struct Case {
    int32_t value;
    int32_t stored;
  };
  const Case cases[] = {
      {255, 256}, {1, 2}, {0, 0}, {128, 129}, {-1, 0}, {-2, -1}, {1000, 1001}, {kIntMax, kIntMin}, {kIntMin, kIntMin + 1},
  };
  // A named region on layer 2, and layer 5 as CreateFilter left it.
  ASSERT_EQ(Region(ArgList().Num(2).Str("N").Num(10).Num(20)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(2).Num(3).Num(4).Num(5).Num(6)), FILTER_OK);
  for (const Case& c : cases) {
    for (int kind = 0; kind < 3; ++kind) {
      for (int32_t layer : {2, 5}) {
        SCOPED_TRACE(::testing::Message() << "value " << c.value << " kind " << kind << " layer " << layer);
        ArgList args;
        args.Num(layer);
        if (kind == 0) args.Num(c.value);
        if (kind == 1) {
          engine().SetNumberVar("v", c.value);
          args.NumVar("v");
        }
        if (kind == 2) {
          engine().SetNumberRef("r", c.value);
          args.NumRef("r");
        }
        SnowLayer expected;
        std::memcpy(&expected, &gLayers[layer], sizeof expected);
        const std::vector<uint32_t> words = MapWords();
        ASSERT_EQ(Region(args), FILTER_OK);
        expected.regionOpacity = c.stored;
        EXPECT_EQ(std::memcmp(&expected, &gLayers[layer], sizeof expected), 0) << "a field other than the opacity changed";
        EXPECT_EQ(MapWords(), words);
      }
    }
  }
  EXPECT_EQ(gLayers[5].regionMask, nullptr);
  EXPECT_EQ(gLayers[5].regionWidth, 0);
  ExpectClip(gLayers[5], 0, 0, 0, 0);
}

TEST_F(Regions, OpacityOnlyFormStillCreatesTheMap) {
  ASSERT_EQ(Region(ArgList().Num(7).Num(40)), FILTER_OK);
  ASSERT_NE(gState->coverage, nullptr);
  EXPECT_EQ(MapWords(), std::vector<uint32_t>(Pixels(), 0u));
  EXPECT_EQ(gLayers[7].regionOpacity, 41);
  EXPECT_EQ(gLayers[7].regionMask, nullptr);
}

TEST_F(Regions, SecondArgumentOfAnotherKindChangesNothing) {
  ASSERT_EQ(Region(ArgList().Num(2).Str("N").Num(10).Num(20).Num(50)), FILTER_OK);
  const LayerBytes before = SnapshotLayers();
  const std::vector<uint32_t> words = MapWords();
  for (int32_t kind : {0, 5, 6, 99}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(Region(ArgList().Num(2).Other(kind, 123)), FILTER_OK);
    EXPECT_TRUE(SameLayers(before));
    EXPECT_EQ(MapWords(), words);
  }
}

TEST_F(Regions, NamedMaskFormsPlaceAndWeightTheMask) {
  engine().SetStringVar("name", "N");
  engine().SetNumberVar("x", 10);
  engine().SetNumberRef("y", 20);
  engine().SetNumberVar("o", 99);
  struct Case {
    const char* label;
    ArgList afterLayer;
    int32_t x, y, opacity;
  };
  const Case cases[] = {
      {"name", ArgList().Str("N"), 0, 0, 256},
      {"name opacity", ArgList().Str("N").Num(128), 0, 0, 129},
      {"name opacity 0", ArgList().Str("N").Num(0), 0, 0, 0},
      {"name opacity 255", ArgList().Str("N").Num(255), 0, 0, 256},
      {"name x y", ArgList().Str("N").Num(10).Num(20), 10, 20, 256},
      {"name x y opacity", ArgList().Str("N").Num(10).Num(20).Num(5), 10, 20, 6},
      {"name x y opacity 0", ArgList().Str("N").Num(10).Num(20).Num(0), 10, 20, 0},
      {"two more ignored", ArgList().Str("N").Num(10).Num(20).Num(5).Num(6), 10, 20, 256},
      {"three more ignored", ArgList().Str("N").Num(10).Num(20).Num(5).Num(6).Num(7), 10, 20, 256},
      {"further not numbers", ArgList().Str("N").Num(10).Num(20).Str("a").Other(5, 0), 10, 20, 256},
      {"variables", ArgList().StrVar("name").NumVar("x").NumRef("y").NumVar("o"), 10, 20, 100},
  };
  for (const Case& c : cases) {
    for (int32_t layer : {0, 2, 15}) {
      SCOPED_TRACE(::testing::Message() << c.label << ", layer " << layer);
      ArgList args;
      args.Num(layer);
      for (const auto& item : c.afterLayer.Items()) Append(args, item);
      // The clip set before is replaced by the reset.
      ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(layer).Num(1).Num(1).Num(1).Num(1)), FILTER_OK);
      ASSERT_EQ(Region(args), FILTER_OK);
      const SnowLayer& l = gLayers[layer];
      ASSERT_NE(l.regionMask, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(l.regionMask, l.regionMask + 8), kSmall);
      EXPECT_EQ(l.regionWidth, 4);
      EXPECT_EQ(l.regionHeight, 2);
      EXPECT_EQ(l.regionX, c.x);
      EXPECT_EQ(l.regionY, c.y);
      EXPECT_EQ(l.regionOpacity, c.opacity);
      EXPECT_EQ(l.regionDefaulted, 0);
      ExpectClip(l, 0, 0, W(), H());
      // Bits only at columns x + 1 and x + 3 of row y.
      BitPlane expected(Pixels());
      expected[static_cast<size_t>(c.y * W() + c.x + 1)] = 1;
      expected[static_cast<size_t>(c.y * W() + c.x + 3)] = 1;
      EXPECT_EQ(PlaneDiff(Plane(layer), expected), "");
      for (size_t i = 0; i < Pixels(); ++i) ASSERT_EQ(gState->coverage[i] & ~(1u << layer), 0u) << "word " << i;
      // The same layer named again at another place loses its old bits.
      ASSERT_EQ(Region(ArgList().Num(layer).Str("N").Num(30).Num(40)), FILTER_OK);
      BitPlane moved(Pixels());
      moved[static_cast<size_t>(40 * W() + 31)] = 1;
      moved[static_cast<size_t>(40 * W() + 33)] = 1;
      EXPECT_EQ(PlaneDiff(Plane(layer), moved), "");
      ASSERT_EQ(Region(ArgList().Num(layer).Str("gone")), FILTER_ERROR);
    }
  }
}

TEST_F(Regions, NamedMaskOverTheDefaultAndBack) {
  ASSERT_EQ(Region(ArgList().Num(6)), FILTER_OK);
  EXPECT_EQ(PlaneDiff(Plane(6), BitPlane(Pixels(), 1)), "");

  ASSERT_EQ(Region(ArgList().Num(6).Str("N").Num(10).Num(20)), FILTER_OK);
  EXPECT_EQ(PlaneDiff(Plane(6), Expected(10, 20, 4, 2, kSmall)), "");
  EXPECT_EQ(gLayers[6].regionDefaulted, 0);
  EXPECT_EQ(gLayers[6].regionOpacity, 256);

  // Not defaulted any more, so the layer alone brings the default back.
  ASSERT_EQ(Region(ArgList().Num(6)), FILTER_OK);
  EXPECT_EQ(PlaneDiff(Plane(6), BitPlane(Pixels(), 1)), "");
  EXPECT_EQ(gLayers[6].regionDefaulted, 1);
  EXPECT_EQ(gLayers[6].regionOpacity, 0);
  EXPECT_EQ(gLayers[6].regionWidth, W());
  EXPECT_EQ(gLayers[6].regionHeight, H());
  EXPECT_EQ(AlignedBlockSize(gLayers[6].regionMask), Pixels());
}

TEST_F(Regions, ResetLeavesOtherLayersAndExclusionBits) {
  const std::vector<uint8_t> square = PatternMask(16, 16, 3);
  AddMask("square", 16, 16, square);
  ASSERT_EQ(Region(ArgList().Num(1).Str("square").Num(2).Num(3)), FILTER_OK);
  ASSERT_EQ(Region(ArgList().Num(4).Str("square").Num(5).Num(5)), FILTER_OK);
  ASSERT_EQ(Region(ArgList().Num(9)), FILTER_OK);
  for (size_t i = 0; i < Pixels(); i += 5) gState->coverage[i] |= kCoverageExcluded;
  const std::vector<uint32_t> others = MapWithout(4);

  for (const ArgList& replace : {ArgList().Num(4).Str("N").Num(40).Num(30), ArgList().Num(4).Num(1).Num(2),
                                 ArgList().Num(4).Str("gone"), ArgList().Num(4)}) {
    Region(replace);
    EXPECT_EQ(MapWithout(4), others);
  }
  EXPECT_EQ(PlaneDiff(Plane(4), BitPlane(Pixels(), 1)), "");
  EXPECT_EQ(PlaneDiff(Plane(1), Expected(2, 3, 16, 16, square)), "");
}

// Each failing form: FILTER_ERROR, and either the layer is reset (when the
// failure comes before a mask is loaded) or it holds the new mask unstamped,
// with the values read before the failure.
TEST_F(Regions, FailuresLeaveTheLayerAsFarAsItGot) {
  const std::vector<uint8_t> square = PatternMask(8, 6, 11);
  AddMask("square", 8, 6, square);
  struct Case {
    const char* label;
    ArgList afterLayer;
    bool loaded;  // false: the layer ends reset
    int32_t x, y;
  };
  const Case cases[] = {
      {"two numbers", ArgList().Num(5).Num(6), false, 0, 0},
      {"three numbers", ArgList().Num(5).Num(6).Num(7), false, 0, 0},
      {"other kind then numbers", ArgList().Other(5, 0).Num(1), false, 0, 0},
      {"unknown name", ArgList().Str("missing"), false, 0, 0},
      {"unknown name x y", ArgList().Str("missing").Num(10).Num(20), false, 0, 0},
      {"x not a number", ArgList().Str("N").Str("x").Num(20), true, 0, 0},
      {"y not a number", ArgList().Str("N").Num(10).Str("y"), true, 10, 0},
      {"y of another kind", ArgList().Str("N").Num(10).Other(5, 0), true, 10, 0},
      {"opacity after x y not a number", ArgList().Str("N").Num(10).Num(20).Str("o"), true, 10, 20},
      {"opacity not a number", ArgList().Str("N").Str("o"), true, 0, 0},
      {"opacity of another kind", ArgList().Str("N").Other(6, 1), true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Layer 2 holds a stamped region with its own clip; layer 5 the default
    // region; a few pixels are excluded.
    ASSERT_EQ(Region(ArgList().Num(2).Str("square").Num(4).Num(4).Num(30)), FILTER_OK);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(2).Num(1).Num(1).Num(5).Num(5)), FILTER_OK);
    ASSERT_EQ(Region(ArgList().Num(5)), FILTER_OK);
    for (size_t i = 0; i < Pixels(); i += 7) gState->coverage[i] |= kCoverageExcluded;
    const std::vector<uint32_t> others = MapWithout(2);

    ArgList args;
    args.Num(2);
    for (const auto& item : c.afterLayer.Items()) Append(args, item);
    EXPECT_EQ(Region(args), FILTER_ERROR);
    EXPECT_EQ(MapWithout(2), others);
    const SnowLayer& l = gLayers[2];
    if (!c.loaded) {
      ExpectReset(2);
    } else {
      ASSERT_NE(l.regionMask, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(l.regionMask, l.regionMask + 8), kSmall);
      EXPECT_EQ(l.regionWidth, 4);
      EXPECT_EQ(l.regionHeight, 2);
      EXPECT_EQ(l.regionX, c.x);
      EXPECT_EQ(l.regionY, c.y);
      EXPECT_EQ(l.regionOpacity, 256);
      EXPECT_EQ(l.regionDefaulted, 0);
      ExpectClip(l, 0, 0, W(), H());
      // Not stamped: the mask has no bits anywhere.
      EXPECT_EQ(PlaneDiff(Plane(2), BitPlane(Pixels())), "");
      // The next reset frees it.
      const int64_t blocks = PlatformLiveHeapBlocks();
      EXPECT_EQ(Region(ArgList().Num(2).Num(0).Num(0)), FILTER_ERROR);
      EXPECT_EQ(PlatformLiveHeapBlocks(), blocks - 1);
      ExpectReset(2);
    }
    for (size_t i = 0; i < Pixels(); ++i) gState->coverage[i] &= ~kCoverageExcluded;
  }
}

TEST_F(Regions, LayerNumbersAreComparedUnsigned) {
  engine().SetNumberVar("big", 16);
  const ArgList badLayers[] = {
      ArgList().Num(16), ArgList().Num(17),     ArgList().Num(-1),      ArgList().Num(kIntMin),
      ArgList().Num(kIntMax), ArgList().Num(0x10003), ArgList().NumVar("big"),
      // Not a number at all, or missing.
      ArgList().Str("3"), ArgList().Other(5, 3), ArgList(),
  };
  const ArgList tails[] = {ArgList(), ArgList().Num(9), ArgList().Str("N"), ArgList().Str("N").Num(1).Num(2)};
  const LayerBytes before = SnapshotLayers();
  for (const ArgList& layer : badLayers) {
    for (const ArgList& tail : tails) {
      // With no layer at all, anything after the command would become it.
      if (layer.Size() == 0 && tail.Size() != 0) continue;
      ArgList args;
      for (const auto& item : layer.Items()) Append(args, item);
      for (const auto& item : tail.Items()) Append(args, item);
      SCOPED_TRACE(::testing::Message() << args.Size() << " arguments, first kind "
                                        << (layer.Size() ? layer.Items()[0].kind : -1) << " value "
                                        << (layer.Size() ? layer.Items()[0].value : 0));
      EXPECT_EQ(Region(args), FILTER_ERROR);
      EXPECT_EQ(gState->coverage, nullptr) << "the map is made only for a valid layer";
      if (layer.Size() == 0) continue;
      ArgList clip;
      clip.Num(CommandSetLayerClip);
      for (const auto& item : layer.Items()) Append(clip, item);
      clip.Num(0).Num(0).Num(10).Num(10);
      EXPECT_EQ(Run(clip), FILTER_ERROR);
      EXPECT_TRUE(SameLayers(before));
    }
  }
  // The two ends of the valid range.
  EXPECT_EQ(Region(ArgList().Num(15)), FILTER_OK);
  EXPECT_EQ(Region(ArgList().Num(0)), FILTER_OK);
  for (size_t i = 0; i < Pixels(); ++i) ASSERT_EQ(gState->coverage[i], 0x8001u) << "word " << i;
}

// A region that reaches off the screen on any side, or is larger than the
// screen, is stamped and cleared only where it lies on the screen; its
// fields keep the values given. Run under the sanitizers, this also shows
// that neither the map nor the mask is touched outside its bytes.
TEST_F(Regions, OffScreenRegionsAreCutToTheScreen) {
  struct MaskShape {
    const char* name;
    int32_t width, height;
  };
  const MaskShape shapes[] = {
      {"small", 20, 12}, {"big", 80, 60}, {"tall", 10, 100}, {"wide", 100, 10}, {"dot", 1, 1},
  };
  std::vector<std::vector<uint8_t>> masks;
  for (size_t i = 0; i < sizeof shapes / sizeof shapes[0]; ++i) {
    masks.push_back(PatternMask(shapes[i].width, shapes[i].height, static_cast<uint32_t>(i) + 20));
    AddMask(shapes[i].name, shapes[i].width, shapes[i].height, masks.back());
  }
  struct Place {
    int32_t x, y;
  };
  const int32_t w = W(), h = H();
  // Relative to a shape of width sw and height sh.
  auto placesFor = [&](int32_t sw, int32_t sh) {
    return std::vector<Place>{
        {-3, 5},           {-(sw - 1), 5},     {-sw, 5},          {w - sw + 3, 5},       {w - 1, 5},
        {w, 5},            {5, -3},            {5, -(sh - 1)},    {5, -sh},              {5, h - sh + 3},
        {5, h - 1},        {5, h},             {-3, -3},          {w - sw + 3, h - sh + 3}, {-3, h - sh + 3},
        {w - sw + 3, -3},  {-(sw - 1), -(sh - 1)}, {w - 1, h - 1}, {-(sw / 2), -(sh / 2)}, {0, 0},
        {-100000, 5},      {5, 100000},        {kIntMax, kIntMax}, {kIntMin, kIntMin},  {kIntMax - 2, 0},
        {0, kIntMin + 1},  {kIntMin, 0},       {0, kIntMax},
    };
  };
  // Layer 1's default region and excluded pixels must come through every
  // stamp and clear unchanged.
  ASSERT_EQ(Region(ArgList().Num(1)), FILTER_OK);
  for (size_t i = 0; i < Pixels(); i += 3) gState->coverage[i] |= kCoverageExcluded;
  const std::vector<uint32_t> baseline = MapWords();

  for (size_t s = 0; s < sizeof shapes / sizeof shapes[0]; ++s) {
    const MaskShape& shape = shapes[s];
    for (const Place& p : placesFor(shape.width, shape.height)) {
      for (int32_t layer : {0, 9, 15}) {
        SCOPED_TRACE(::testing::Message() << shape.name << " at " << p.x << ", " << p.y << " on layer " << layer);
        ASSERT_EQ(Region(ArgList().Num(layer).Str(shape.name).Num(p.x).Num(p.y)), FILTER_OK);
        const SnowLayer& l = gLayers[layer];
        EXPECT_EQ(l.regionX, p.x);
        EXPECT_EQ(l.regionY, p.y);
        EXPECT_EQ(l.regionWidth, shape.width);
        EXPECT_EQ(l.regionHeight, shape.height);
        EXPECT_EQ(PlaneDiff(Plane(layer), Expected(p.x, p.y, shape.width, shape.height, masks[s])), "");
        EXPECT_EQ(MapWithout(layer), baseline);
        // A clear by a named form that fails, and by the default region.
        ASSERT_EQ(Region(ArgList().Num(layer).Str("gone")), FILTER_ERROR);
        EXPECT_EQ(MapWords(), baseline);
      }
    }
  }
  // Two off-screen regions overlapping in the corner: clearing one keeps
  // every bit of the other.
  ASSERT_EQ(Region(ArgList().Num(7).Str("big").Num(-10).Num(-10)), FILTER_OK);
  ASSERT_EQ(Region(ArgList().Num(8).Str("small").Num(-5).Num(-5)), FILTER_OK);
  ASSERT_EQ(Region(ArgList().Num(7).Str("gone")), FILTER_ERROR);
  EXPECT_EQ(PlaneDiff(Plane(7), BitPlane(Pixels())), "");
  EXPECT_EQ(PlaneDiff(Plane(8), Expected(-5, -5, 20, 12, masks[0])), "");
}

class LayerClip : public Regions {};

TEST_F(LayerClip, GroupsBecomeEdgesAndFailuresStopWhereTheyAre) {
  engine().SetNumberVar("left", 3);
  engine().SetNumberRef("height", 9);
  struct Clip {
    int32_t left, top, right, bottom;
  };
  struct Case {
    const char* label;
    ArgList args;
    int32_t result;
    Clip layer1, layer2;
  };
  // Before every case layer 1 has 1, 2, 4, 6 and layer 2 has 7, 8, 16, 18.
  const Clip one{1, 2, 4, 6}, two{7, 8, 16, 18};
  const Case cases[] = {
      {"no groups", ArgList(), FILTER_OK, one, two},
      {"one group", ArgList().Num(1).Num(10).Num(20).Num(100).Num(50), FILTER_OK, {10, 20, 110, 70}, two},
      {"two groups", ArgList().Num(1).Num(10).Num(20).Num(100).Num(50).Num(2).Num(0).Num(0).Num(30).Num(40),
       FILTER_OK, {10, 20, 110, 70}, {0, 0, 30, 40}},
      {"second group cut short", ArgList().Num(1).Num(10).Num(20).Num(100).Num(50).Num(2).Num(5), FILTER_ERROR,
       {10, 20, 110, 70}, {5, 8, 16, 18}},
      {"second group only a layer", ArgList().Num(1).Num(10).Num(20).Num(100).Num(50).Num(2), FILTER_ERROR,
       {10, 20, 110, 70}, two},
      {"string in the group", ArgList().Num(2).Num(5).Num(6).Num(7).Str("h"), FILTER_ERROR, one, {5, 6, 7, 18}},
      {"other kind in the group", ArgList().Num(2).Num(5).Other(5, 1).Num(7).Num(8), FILTER_ERROR, one, {5, 8, 16, 18}},
      {"layer 16 first", ArgList().Num(16).Num(0).Num(0).Num(10).Num(10), FILTER_ERROR, one, two},
      {"layer -1 second", ArgList().Num(1).Num(0).Num(0).Num(10).Num(10).Num(-1).Num(0).Num(0).Num(10).Num(10),
       FILTER_ERROR, {0, 0, 10, 10}, two},
      {"string as the second layer", ArgList().Num(1).Num(0).Num(0).Num(10).Num(10).Str("2"), FILTER_ERROR,
       {0, 0, 10, 10}, two},
      {"variables", ArgList().Num(2).NumVar("left").Num(4).Num(5).NumRef("height"), FILTER_OK, one, {3, 4, 8, 13}},
      {"beyond the screen, as given", ArgList().Num(1).Num(-5).Num(-7).Num(1000).Num(2000), FILTER_OK,
       {-5, -7, 995, 1993}, two},
      {"empty and inverted", ArgList().Num(2).Num(30).Num(20).Num(0).Num(-10), FILTER_OK, one, {30, 20, 30, 10}},
      {"edges wrap in 32 bits", ArgList().Num(1).Num(kIntMax).Num(kIntMin).Num(1).Num(-1), FILTER_OK,
       {kIntMax, kIntMin, kIntMin, kIntMax}, two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(1).Num(1).Num(2).Num(3).Num(4).Num(2).Num(7).Num(8).Num(9).Num(10)),
              FILTER_OK);
    const LayerBytes before = SnapshotLayers();
    ArgList args;
    args.Num(CommandSetLayerClip);
    for (const auto& item : c.args.Items()) Append(args, item);
    EXPECT_EQ(Run(args), c.result);
    ExpectClip(gLayers[1], c.layer1.left, c.layer1.top, c.layer1.right, c.layer1.bottom);
    ExpectClip(gLayers[2], c.layer2.left, c.layer2.top, c.layer2.right, c.layer2.bottom);
    // Nothing but the clip fields of layers 1 and 2 moves.
    LayerBytes after = SnapshotLayers();
    for (int32_t layer : {1, 2}) {
      SnowLayer restored, old;
      std::memcpy(&restored, after.bytes + layer * sizeof(SnowLayer), sizeof restored);
      std::memcpy(&old, before.bytes + layer * sizeof(SnowLayer), sizeof old);
      restored.clipLeft = old.clipLeft;
      restored.clipTop = old.clipTop;
      restored.clipRight = old.clipRight;
      restored.clipBottom = old.clipBottom;
      std::memcpy(after.bytes + layer * sizeof(SnowLayer), &restored, sizeof restored);
    }
    EXPECT_EQ(std::memcmp(after.bytes, before.bytes, sizeof after.bytes), 0);
  }
  EXPECT_EQ(gState->coverage, nullptr) << "clipping never makes the map";
}

TEST_F(LayerClip, ResetReplacesTheClipAndNothingElseDoes) {
  auto setClip = [&] { ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(3).Num(5).Num(6).Num(7).Num(8)), FILTER_OK); };
  setClip();
  ASSERT_EQ(Region(ArgList().Num(3).Num(20)), FILTER_OK);  // opacity only
  ExpectClip(gLayers[3], 5, 6, 12, 14);
  ASSERT_EQ(Region(ArgList().Num(3).Str("N").Num(1).Num(1)), FILTER_OK);
  ExpectClip(gLayers[3], 0, 0, W(), H());
  // The clip set after the region is the one that holds.
  setClip();
  EXPECT_EQ(PlaneDiff(Plane(3), Expected(1, 1, 4, 2, kSmall)), "");
  ExpectClip(gLayers[3], 5, 6, 12, 14);
  ASSERT_EQ(Region(ArgList().Num(3)), FILTER_OK);  // named to default: a reset
  ExpectClip(gLayers[3], 0, 0, W(), H());
  setClip();
  ASSERT_EQ(Region(ArgList().Num(3)), FILTER_OK);  // already defaulted: nothing
  ExpectClip(gLayers[3], 5, 6, 12, 14);
  ASSERT_EQ(Region(ArgList().Num(3).Num(1).Num(2)), FILTER_ERROR);  // reset, then the error
  ExpectClip(gLayers[3], 0, 0, W(), H());
}

}  // namespace
