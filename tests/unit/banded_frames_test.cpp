// Frames drawn in bands of rows, with the coverage summary and the summing
// restore pass, against the frame drawn flake by flake through the map with
// the restore pass marking by flake: the same overlay bytes after every
// frame and every redraw, the same flakes and the same Random calls, over
// many random scenes with masks, default and reset regions, region
// opacities, clips reaching off the screen, mirror marks set and cleared
// between frames, and regions moved while the snow runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "layers/coverage_summary.h"
#include "plugin/exports.h"
#include "plugin/filter_state.h"
#include "render/draw_flake.h"
#include "render/flake_bands.h"
#include "render/mirror.h"
#include "render/restore_pass.h"
#include "support/filter_fixture.h"
#include "support/filter_invariants.h"
#include "support/filter_views.h"
#include "xorshift.h"

namespace {

using filter_views::OverlayPixels;
using vengine::ArgList;
using FlakeTuple = decltype(filter_views::FlakeFields(Flake{}));

// How a run draws and restores.
struct FramePath {
  const char* name;
  Compositing compositing;
  RestoreMode restore;
  int32_t bandRows;
  BandPolicy bands;
  int32_t mostNotedFlakes = kDefaultMostNotedFlakes;
};
constexpr BandPolicy kAlwaysBand = {1, 1, false};
const FramePath kPrevious = {"flake by flake", Compositing::FlakeByFlake, RestoreMode::EachBlockOnceByFlake,
                             kDefaultBandRows, kDefaultBandPolicy};
const FramePath kBanded[] = {
    {"bands of 1 row, sums", Compositing::InBands, RestoreMode::EachBlockOnceBySums, 1, kAlwaysBand},
    {"bands of 3 rows, sums", Compositing::InBands, RestoreMode::EachBlockOnceBySums, 3, kAlwaysBand},
    {"bands of 7 rows, map", Compositing::InBands, RestoreMode::EachBlockOnceByFlake, 7, kAlwaysBand},
    {"bands of 7 rows, map in row order", Compositing::InBands, RestoreMode::EachBlockOnceInRowOrder, 7, kAlwaysBand},
    {"bands of 5 rows, notes full every 7 flakes", Compositing::InBands, RestoreMode::EachBlockOnce, 5, kAlwaysBand, 7},
    {"bands of 32 rows, notes full every flake", Compositing::InBands, RestoreMode::EachBlockOnce, 32, kAlwaysBand, 1},
    {"bands of 32 rows, chosen restore", Compositing::InBands, RestoreMode::EachBlockOnce, 32, kAlwaysBand},
    {"defaults", Compositing::InBands, RestoreMode::EachBlockOnce, kDefaultBandRows, kDefaultBandPolicy},
};
// The default flake count and band height on every screen, map or none,
// so that the small screens of the random scenes band too.
const FramePath kBandedFromTheDefaultCount = {"defaults, on every screen", Compositing::InBands,
                                               RestoreMode::EachBlockOnce, kDefaultBandRows,
                                               {kDefaultBandPolicy.fewestFlakes, 1, false}};

const FramePath& kDefaultPath = kBanded[std::size(kBanded) - 1];
// With the 2548 flakes of the many-flakes test its notes fill once a frame:
// the first 2100 are drawn in bands, the other 448 in order.
const FramePath kDefaultsWithFewNotes = {"defaults, notes full every 2100 flakes", Compositing::InBands,
                                         RestoreMode::EachBlockOnce, kDefaultBandRows,
                                         {kDefaultBandPolicy.fewestFlakes, 1, false}, 2100};

constexpr int kFrames = 10;

// What a run leaves after each frame or redraw.
struct Outcome {
  std::vector<std::vector<uint8_t>> overlays;
  std::vector<std::vector<FlakeTuple>> flakes;
  std::vector<uint64_t> randomCalls;
  std::string broken;  // the first broken invariant, if any
};


std::vector<FlakeTuple> AllFlakes() {
  std::vector<FlakeTuple> flakes;
  for (const SnowLayer& layer : gLayers)
    for (int32_t g = 0; g < layer.groupCount; ++g)
      for (int32_t i = 0; i < layer.groupSize[g]; ++i) flakes.push_back(filter_views::FlakeFields(layer.groupFlakes[g][i]));
  return flakes;
}

std::vector<uint8_t> SoftAlpha(XorShift32& random, int32_t width, int32_t height) {
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
  for (uint8_t& a : alpha) {
    const uint32_t r = random.Next();
    a = (r & 3u) == 0 ? 0 : static_cast<uint8_t>(r >> 8);
  }
  return alpha;
}

class BandedFrames : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    DeleteFilterNow();
  }
  void TearDown() override {
    Use(kPrevious);
    gCompositing = Compositing::InBands;
    gRestoreMode = RestoreMode::EachBlockOnce;
    FilterFixture::TearDown();
  }

  static void Use(const FramePath& path) {
    gCompositing = path.compositing;
    gRestoreMode = path.restore;
    gBandRows = path.bandRows;
    gBandPolicy = path.bands;
    gMostNotedFlakes = path.mostNotedFlakes;
  }

  static int32_t Run(vengine::Engine& engine, const ArgList& args) { return engine.Call(&FilterFunc, args); }

  static void Note(vengine::Engine& engine, Outcome& out) {
    out.overlays.push_back(OverlayPixels());
    out.flakes.push_back(AllFlakes());
    out.randomCalls.push_back(engine.RandomCalls());
    if (out.broken.empty()) out.broken = CheckFilterInvariants();
  }

  // A scene drawn from the seed: screen size, images, regions, clips,
  // groups; then frames with commands and marks between them. The same
  // seed gives the same commands on every path.
  Outcome RunScene(uint32_t seed, const FramePath& path, int32_t extraFlakes = 0, bool heapFailsInFrames = false) {
    Use(path);
    XorShift32 random{seed * 2654435761u + 1u};
    auto below = [&](uint32_t n) { return static_cast<int32_t>(random.Next() % n); };
    const int32_t width = 40 + below(120), height = 30 + below(70);
    vengine::Engine engine(width, height, seed);
    engine.SetDrawHook(&Hook_DrawDC);
    Outcome out;
    EXPECT_EQ(CreateFilter(&engine), 0);
    const int32_t screen = engine.CreateSurface(width, height);
    vengine::RgbImage picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (uint8_t& b : picture.rgb) b = static_cast<uint8_t>(random.Next());
    engine.BlitSurface(screen, 0, 0, picture);
    engine.SwitchScreen(screen, 0, 0);
    for (int32_t slot = 0; slot < 4; ++slot) {
      const int32_t w = 1 + below(14), h = 1 + below(12);
      const auto record = vengine::EncodeAlphaRecord(SoftAlpha(random, w, h).data(), w, h);
      const std::string name = "flake" + std::to_string(slot);
      engine.Images().AddRecord(name, record->record);
      EXPECT_EQ(Run(engine, ArgList().Num(CommandLoadFlakeImage).Str(name).Num(slot)), FILTER_OK);
    }
    auto addMask = [&](const std::string& name) {
      const int32_t w = 1 + below(static_cast<uint32_t>(width)), h = 1 + below(static_cast<uint32_t>(height));
      const auto record = vengine::EncodeAlphaRecord(SoftAlpha(random, w, h).data(), w, h);
      engine.Images().AddRecord(name, record->record);
    };
    auto placeRegion = [&](int32_t layer, const std::string& name) {
      const int32_t opacities[] = {0, 1, 100, 255};
      ArgList args = ArgList().Num(CommandSetLayerRegion).Num(layer).Str(name).Num(below(width) - width / 4)
                         .Num(below(height) - height / 4);
      if (below(2) == 0) args.Num(opacities[below(4)]);
      Run(engine, args);  // a region off the screen may be refused
    };
    const int32_t layers = 2 + below(3);
    for (int32_t layer = 0; layer < layers; ++layer) {
      const int32_t kind = below(4);
      if (kind == 0) {
        Run(engine, ArgList().Num(CommandSetLayerRegion).Num(layer));  // the default region
        if (below(2) == 0) Run(engine, ArgList().Num(CommandSetLayerRegion).Num(layer).Num(below(256)));
      } else if (kind <= 2) {
        const std::string name = "mask" + std::to_string(layer);
        addMask(name);
        placeRegion(layer, name);
      }
      if (below(3) == 0) {
        Run(engine, ArgList().Num(CommandSetLayerClip).Num(layer).Num(below(width) - 5).Num(below(height) - 5)
                        .Num(below(2 * width)).Num(below(2 * height)));
      } else if (kind == 3) {
        Run(engine, ArgList().Num(CommandSetLayerClip).Num(layer).Num(0).Num(0).Num(width).Num(height));
      }
      for (int32_t g = 0, groups = 1 + below(3); g < groups; ++g) {
        ArgList args = ArgList().Num(CommandAddFlakeGroup).Num(layer).Num(below(4)).Num(1 + below(60))
                           .Num(below(5) == 0 ? 300 + below(200) : 120 + below(140));
        if (below(3) == 0) args.Num(1);
        Run(engine, args);  // an image as wide as the screen is refused
      }
    }
    if (extraFlakes > 0) {
      Run(engine, ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(width).Num(height));
      EXPECT_EQ(Run(engine, ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(extraFlakes).Num(200)), FILTER_OK);
    }
    ArgList show = ArgList().Num(CommandShowLayers);
    for (int32_t layer = 0; layer < layers; ++layer) show.Num(layer).Num(below(4) == 0 ? 0 : 1);
    Run(engine, show);
    if (Run(engine, ArgList().Num(CommandStartSnow)) != FILTER_OK) return out;
    uint32_t now = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      SetTimeMs(now);
      if (heapFailsInFrames) gPlatformTestHooks.heapShouldFail = [](size_t) { return true; };
      engine.FireTimers();
      gPlatformTestHooks.heapShouldFail = nullptr;
      Note(engine, out);
      now += 42;
      const int32_t event = below(6);
      if (event == 0) {
        // Mirror marks set or cleared over a rectangle, some off the edges.
        SyncMirrorRect(2 + below(2), below(width) - 4, below(height) - 4, below(width), below(height));
      } else if (event == 1) {
        const int32_t layer = below(static_cast<uint32_t>(layers));
        const std::string name = "moved" + std::to_string(frame);
        addMask(name);
        placeRegion(layer, name);
      } else if (event == 2) {
        // The engine draws into its screen between frames: a redraw.
        SetTimeMs(now - 30);
        engine.DrawFilledRect(screen, below(width), below(height), 1 + below(20), 1 + below(20),
                              vengine::Rgb{static_cast<uint8_t>(below(256)), 40, 200});
        Note(engine, out);
      } else if (event == 3) {
        Run(engine, ArgList().Num(CommandSetLayerRegion).Num(below(static_cast<uint32_t>(layers))).Num(below(256)));
      }
    }
    EXPECT_EQ(Run(engine, ArgList().Num(CommandStopSnow)), FILTER_OK);
    EXPECT_EQ(DeleteFilter(), 0);
    return out;
  }
};

TEST_F(BandedFrames, EveryPathGivesTheBytesOfDrawingFlakeByFlake) {
  int scenesWithFrames = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Outcome reference = RunScene(seed, kPrevious);
    EXPECT_EQ(reference.broken, "");
    if (reference.overlays.empty()) continue;
    ++scenesWithFrames;
    for (const FramePath& path : kBanded) {
      SCOPED_TRACE(path.name);
      const Outcome banded = RunScene(seed, path);
      EXPECT_EQ(banded.broken, "");
      ASSERT_EQ(banded.overlays.size(), reference.overlays.size());
      for (size_t i = 0; i < reference.overlays.size(); ++i) {
        ASSERT_EQ(banded.overlays[i], reference.overlays[i]) << "overlay " << i;
        ASSERT_EQ(banded.flakes[i], reference.flakes[i]) << "flakes after overlay " << i;
        ASSERT_EQ(banded.randomCalls[i], reference.randomCalls[i]) << "Random calls by overlay " << i;
      }
    }
  }
  EXPECT_GE(scenesWithFrames, 30) << "too few scenes ran";
}

// With thousands of flakes the default path bands and sums; where the heap
// cannot serve the notes or the counts, frames fall back to drawing flake
// by flake and copying every rectangle, with the same bytes.
TEST_F(BandedFrames, ManyFlakesAndFailedAllocationsGiveTheSameBytes) {
  for (uint32_t seed : {3u, 11u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int32_t many = kDefaultBandPolicy.fewestFlakes + 500;
    const Outcome reference = RunScene(seed, kPrevious, many);
    ASSERT_FALSE(reference.overlays.empty());
    const Outcome banded = RunScene(seed, kBandedFromTheDefaultCount, many);
    const Outcome starved = RunScene(seed, kBandedFromTheDefaultCount, many, true);
    const Outcome fewNotes = RunScene(seed, kDefaultsWithFewNotes, many);
    EXPECT_EQ(banded.broken, "");
    EXPECT_EQ(starved.broken, "");
    EXPECT_EQ(fewNotes.broken, "");
    for (const Outcome* other : {&banded, &starved, &fewNotes}) {
      ASSERT_EQ(other->overlays.size(), reference.overlays.size());
      for (size_t i = 0; i < reference.overlays.size(); ++i) {
        ASSERT_EQ(other->overlays[i], reference.overlays[i]) << "overlay " << i;
        ASSERT_EQ(other->flakes[i], reference.flakes[i]) << "flakes after overlay " << i;
        ASSERT_EQ(other->randomCalls[i], reference.randomCalls[i]) << "Random calls by overlay " << i;
      }
    }
  }
}

// A frame with many flakes bands by default; its notes and band lists live
// until the snow stops.
// The default thresholds, at the edges: bands from 2,048 flakes on screens
// of 1024 x 768 pixels or more that have a coverage map (here from a
// region of a layer), the summing restore once the flakes times 64 reach
// the screen's blocks; stopping frees the notes and the counts.
struct DefaultPathCase {
  int32_t width, height, flakes;
  bool region;
  bool bands, sums;
};

TEST_F(BandedFrames, DefaultThresholdsChooseBandsAndSumsAndStopFreesThem) {
  const int32_t fewest = kDefaultBandPolicy.fewestFlakes;
  const DefaultPathCase cases[] = {
      {1024, 768, fewest, true, true, true},
      {1024, 768, fewest, false, false, true},
      {1024, 768, fewest - 1, true, false, true},
      {1023, 768, fewest, true, false, true},
      {640, 480, 600, true, false, true},  // 600 x 64 = 38,400 blocks, the screen's
      {640, 480, 599, true, false, false},
  };
  Use(kDefaultPath);
  for (const DefaultPathCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.flakes) +
                 (c.region ? ", a region" : ", no region"));
    vengine::Engine engine(c.width, c.height, 5);
    engine.SetDrawHook(&Hook_DrawDC);
    ASSERT_EQ(CreateFilter(&engine), 0);
    const int32_t screen = engine.CreateSurface(c.width, c.height);
    engine.SwitchScreen(screen, 0, 0);
    XorShift32 random{3};
    const auto record = vengine::EncodeAlphaRecord(SoftAlpha(random, 6, 6).data(), 6, 6);
    engine.Images().AddRecord("flake", record->record);
    ASSERT_EQ(Run(engine, ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(0)), FILTER_OK);
    if (c.region) {
      const auto mask = vengine::EncodeAlphaRecord(SoftAlpha(random, 20, 10).data(), 20, 10);
      engine.Images().AddRecord("mask", mask->record);
      ASSERT_EQ(Run(engine, ArgList().Num(CommandSetLayerRegion).Num(1).Str("mask").Num(30).Num(40)), FILTER_OK);
    }
    ASSERT_EQ(Run(engine, ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(c.width).Num(c.height)),
              FILTER_OK);
    ASSERT_EQ(Run(engine, ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(c.flakes).Num(256)), FILTER_OK);
    ASSERT_EQ(Run(engine, ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK);
    ASSERT_EQ(Run(engine, ArgList().Num(CommandStartSnow)), FILTER_OK);
    SetTimeMs(0);
    engine.FireTimers();
    // The notes and the band lists are held once a frame has banded; the
    // counts of the sums, or the map of done blocks, once a pass ran.
    EXPECT_EQ(FlakeBandBlocksHeld() >= 2, c.bands);
    EXPECT_EQ(RestoreSumsCounts(c.flakes), c.sums);
    EXPECT_EQ(RestoreBlocksHeld(), 1);
    ASSERT_EQ(Run(engine, ArgList().Num(CommandStopSnow)), FILTER_OK);
    EXPECT_EQ(FlakeBandBlocksHeld(), 0);
    EXPECT_EQ(RestoreBlocksHeld(), 0);
    EXPECT_EQ(DeleteFilter(), 0);
  }
}

}  // namespace
