// Whole scenes run frame after frame: a seeded scene gives the same overlay
// bytes on every run and on both targets (pinned by hash), and no sequence
// of commands, frames and draws makes a frame leave its buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "plugin/exports.h"
#include "plugin/filter_state.h"
#include "support/filter_fixture.h"
#include "support/filter_views.h"
#include "support/filter_invariants.h"

namespace {

using vengine::ArgList;

constexpr int32_t kWidth = 93;  // rows with padding, and blocks of 8 that pass the right edge
constexpr int32_t kHeight = 61;
constexpr uint32_t kSeed = 20240611;

// FNV-1a, 64 bits.
uint64_t Fnv1a64(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

using filter_views::OverlayPixels;

// Alpha bitmaps with soft edges, so that the blend's rounding shows.
std::vector<uint8_t> SoftDisc(int32_t width, int32_t height) {
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t dx = 2 * x + 1 - width, dy = 2 * y + 1 - height;
      const int32_t d = dx * dx + dy * dy;
      const int32_t r = width * width;
      alpha[static_cast<size_t>(y) * width + x] = d >= r ? 0 : static_cast<uint8_t>(255 - 255 * d / r);
    }
  return alpha;
}
std::vector<uint8_t> Ramp(int32_t width, int32_t height) {
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      alpha[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 255 / width);
  return alpha;
}

void AddRecord(vengine::Engine& engine, const std::string& name, const std::vector<uint8_t>& alpha, int32_t width,
               int32_t height) {
  const auto encoded = vengine::EncodeAlphaRecord(alpha.data(), width, height);
  ASSERT_TRUE(encoded.has_value()) << name;
  engine.Images().AddRecord(name, encoded->record);
}

// A screen surface with a pattern, so that every restore and refresh shows.
int32_t PatternedScreen(vengine::Engine& engine, int32_t width, int32_t height) {
  const int32_t id = engine.CreateSurface(width, height);
  vengine::RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 2 + y);
      p[1] = static_cast<uint8_t>(y * 3);
      p[2] = static_cast<uint8_t>(128 + x - y);
    }
  engine.BlitSurface(id, 0, 0, image);
  engine.SwitchScreen(id, 0, 0);
  return id;
}

constexpr int kGoldenFrames = 16;

// The scene runs in an engine of its own each time, from CreateFilter to
// DeleteFilter, so that nothing carries over from one run to the next.
class GoldenFrames : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    DeleteFilterNow();
  }

  int32_t Run(vengine::Engine& engine, const ArgList& args) { return engine.Call(&FilterFunc, args); }

  // Three layers: a plain back layer, a middle layer behind a soft hill
  // with flakes from the top, and a front layer behind an even veil and a
  // clip. Midway a group is added while the snow runs, an image in use is
  // reloaded at another size, and the engine draws into its screen.
  std::vector<std::vector<uint8_t>> RunScene(int32_t width = kWidth) {
    vengine::Engine engine(width, kHeight, kSeed);
    engine.SetDrawHook(&Hook_DrawDC);
    EXPECT_EQ(CreateFilter(&engine), 0);
    AddRecord(engine, "disc3", SoftDisc(3, 3), 3, 3);
    AddRecord(engine, "disc5", SoftDisc(5, 5), 5, 5);
    AddRecord(engine, "disc7", SoftDisc(7, 6), 7, 6);
    AddRecord(engine, "ramp", Ramp(8, 4), 8, 4);
    AddRecord(engine, "hill", SoftDisc(40, 20), 40, 20);
    const int32_t screen = PatternedScreen(engine, width, kHeight);
    const ArgList setup[] = {
        ArgList().Num(CommandLoadFlakeImage).Str("disc3").Num(0),
        ArgList().Num(CommandLoadFlakeImage).Str("disc5").Num(1),
        ArgList().Num(CommandLoadFlakeImage).Str("ramp").Num(2),
        ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(width).Num(kHeight),
        ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(40).Num(200),
        ArgList().Num(CommandAddFlakeGroup).Num(0).Num(2).Num(12).Num(256),
        ArgList().Num(CommandSetLayerRegion).Num(1).Str("hill").Num(30).Num(40).Num(180),
        ArgList().Num(CommandSetWind).Num(4).Num(2),
        ArgList().Num(CommandAddFlakeGroup).Num(1).Num(1).Num(15).Num(230).Num(1),
        ArgList().Num(CommandSetLayerRegion).Num(2),
        ArgList().Num(CommandSetLayerRegion).Num(2).Num(100),
        ArgList().Num(CommandSetLayerClip).Num(2).Num(10).Num(5).Num(70).Num(50),
        ArgList().Num(CommandSetWind),
        ArgList().Num(CommandAddFlakeGroup).Num(2).Num(1).Num(8).Num(150),
        ArgList().Num(CommandShowLayers).Num(0).Num(1).Num(1).Num(1).Num(2).Num(1),
        ArgList().Num(CommandStartSnow),
    };
    for (const ArgList& args : setup) EXPECT_EQ(Run(engine, args), FILTER_OK) << args.Items()[0].value;
    std::vector<std::vector<uint8_t>> frames;
    uint32_t now = 0;
    for (int frame = 1; frame <= kGoldenFrames; ++frame) {
      SetTimeMs(now);
      engine.FireTimers();
      frames.push_back(OverlayPixels());
      now += 42;
      if (frame == 5) {
        EXPECT_EQ(Run(engine, ArgList().Num(CommandAddFlakeGroup).Num(0).Num(1).Num(10).Num(256)), FILTER_OK);
      }
      if (frame == 8) {
        EXPECT_EQ(Run(engine, ArgList().Num(CommandLoadFlakeImage).Str("disc7").Num(1)), FILTER_OK);
      }
      if (frame == 10) {
        SetTimeMs(now - 20);
        engine.DrawFilledRect(screen, 20, 10, 30, 12, vengine::Rgb{10, 200, 30});
        frames.push_back(OverlayPixels());
      }
      if (frame == 12) {
        EXPECT_EQ(Run(engine, ArgList().Num(CommandShowLayers).Num(1).Num(0)), FILTER_OK);
      }
    }
    EXPECT_EQ(Run(engine, ArgList().Num(CommandStopSnow)), FILTER_OK);
    EXPECT_EQ(DeleteFilter(), 0);
    return frames;
  }
};

TEST_F(GoldenFrames, RepeatedRunsGiveIdenticalOverlays) {
  const auto first = RunScene();
  const auto second = RunScene();
  ASSERT_EQ(first.size(), static_cast<size_t>(kGoldenFrames + 1));
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "overlay " << i;
  // The scene moves: no two overlays in a row are alike.
  for (size_t i = 1; i < first.size(); ++i) EXPECT_NE(first[i], first[i - 1]) << "overlay " << i;
}

// The overlays after frames 1, 6, 9, the draw after frame 10, and frames 13
// and 16, pinned. The same values hold on the 32-bit Windows build.
struct Pin {
  size_t overlay;
  uint64_t hash;
};

void ExpectPinned(const std::vector<std::vector<uint8_t>>& frames, const Pin (&pins)[6]) {
  ASSERT_EQ(frames.size(), static_cast<size_t>(kGoldenFrames + 1));
  for (const Pin& pin : pins) {
    EXPECT_EQ(Fnv1a64(frames[pin.overlay]), pin.hash)
        << "overlay " << pin.overlay << ": 0x" << std::hex << Fnv1a64(frames[pin.overlay]);
  }
}

// On the 93-pixel screen the last block holds 5 pixels; every copy reaches
// the row's last byte there (columns 90 to 92 are restored too).
TEST_F(GoldenFrames, PinnedOverlayHashes) {
  const Pin pins[] = {
      {0, 0xe46438d4883b8d86ull},  {5, 0xd2ee4955065ceee5ull},  {8, 0xd1b17ab024df856full},
      {10, 0x824899975d551576ull}, {13, 0x445157abbd2fae82ull}, {16, 0x4f5ffdc88ebb2611ull},
  };
  ExpectPinned(RunScene(), pins);
}

// A screen whose width is a multiple of 8 has no partial block: every copy
// moves whole words, so these overlays are byte for byte those of the
// copiers that stopped at a row's last whole word.
TEST_F(GoldenFrames, PinnedOverlayHashesOnWholeBlocks) {
  const Pin pins[] = {
      {0, 0x9439201250252d83ull},  {5, 0xc8c8a512b95f52cfull},  {8, 0xd2f9e3d611395d60ull},
      {10, 0x0cef04d6bb79e90bull}, {13, 0x3f7e8b0d4953df8bull}, {16, 0xcd28e57dca3f40caull},
  };
  ExpectPinned(RunScene(96), pins);
}

// ---- No sequence leaves the buffers ----

class HostileSequences : public FilterFixture {
 protected:
  HostileSequences() : FilterFixture(kWidth, kHeight, kSeed) {}

  // One command; a failed one may leave a named mask unstamped, which the
  // invariant check then allows.
  void Command(const ArgList& args) {
    if (Run(args) == FILTER_ERROR) unstamped_.NoteFailedCommand();
  }

  UnstampedMasks unstamped_;
};

// Thousands of commands with values at and beyond their limits, mixed with
// frames, engine draws and hook calls with any rectangle: groups added
// while running, images reloaded into slots in use (also as wide as the
// screen, or not found), regions and clips off the screen, layers shown
// with no flakes, pauses, stops and restarts. The sanitizers watch every
// access; the records must stay consistent throughout.
TEST_F(HostileSequences, NoSequenceMakesAFrameLeaveItsBuffers) {
  const std::vector<std::pair<int32_t, int32_t>> sizes = {
      {1, 1}, {2, 3}, {9, 4}, {kWidth - 1, 2}, {kWidth, 3}, {3, kHeight}, {kWidth + 5, kHeight + 5}};
  for (size_t i = 0; i < sizes.size(); ++i)
    AddRecord(engine(), "img" + std::to_string(i), SoftDisc(sizes[i].first, sizes[i].second), sizes[i].first,
              sizes[i].second);
  const int32_t screen = PatternedScreen(engine(), kWidth, kHeight);
  const int32_t mirror = engine().CreateSurface(kWidth / 2, kHeight / 2);

  std::mt19937 pick(7);
  const auto any = [&](std::initializer_list<int32_t> values) {
    return *(values.begin() + std::uniform_int_distribution<size_t>(0, values.size() - 1)(pick));
  };
  const auto coordinate = [&] {
    return any({-100, -9, -1, 0, 3, 17, 40, kWidth - 1, kWidth, kWidth + 8, INT32_MIN, INT32_MAX});
  };
  const auto layer = [&] { return any({0, 1, 2, 3, 7, 15, 15, 16, -1}); };
  const auto image = [&] { return "img" + std::to_string(any({0, 1, 2, 3, 4, 5, 6, 7})); };  // img7 is missing
  const auto slot = [&] { return any({0, 1, 2, 3, 15, 16, -2}); };

  uint32_t now = 0;
  int frames = 0;
  for (int step = 0; step < 6000; ++step) {
    SCOPED_TRACE(step);
    switch (std::uniform_int_distribution<int>(0, 13)(pick)) {
      case 0:
        Command(ArgList().Num(CommandLoadFlakeImage).Str(image()).Num(slot()));
        break;
      case 1: {
        ArgList args = ArgList().Num(CommandSetLayerRegion).Num(layer());
        switch (any({0, 1, 2, 3})) {
          case 0:
            break;
          case 1:
            args.Num(any({0, 1, 255, 256, -7}));
            break;
          case 2:
            args.Str(image()).Num(coordinate()).Num(coordinate());
            break;
          default:
            args.Str(image()).Num(any({0, 10, 50})).Num(any({0, 10, 40})).Num(any({0, 128, 255, 1000}));
            break;
        }
        Command(args);
        break;
      }
      case 2:
      case 3: {
        ArgList args = ArgList()
                           .Num(2)
                           .Num(layer())
                           .Num(slot())
                           .Num(any({1, 2, 5, 20, 0, -3}))
                           .Num(any({0, 1, 100, 256, 257, -50}));
        if (any({0, 1}) == 1) args.Num(any({0, 1, -1}));
        Command(args);
        break;
      }
      case 4: {
        ArgList args = ArgList().Num(CommandShowLayers);
        for (int pairs = any({0, 1, 2, 3}); pairs > 0; --pairs) args.Num(layer()).Num(any({0, 1, 0, 1, 5}));
        if (any({0, 0, 0, 1}) == 1) args.Num(layer());
        Command(args);
        break;
      }
      case 5:
        Command(ArgList().Num(CommandSetLayerClip).Num(layer()).Num(coordinate()).Num(coordinate()).Num(coordinate()).Num(coordinate()));
        break;
      case 6:
        if (any({0, 1, 2}) == 0)
          Command(ArgList().Num(CommandBindMirrorSurface));
        else
          Command(ArgList().Num(CommandBindMirrorSurface).Num(any({mirror, screen, 9999})).Num(any({0, 1, 2, 3, 4, 5, 6, 7})));
        break;
      case 7:
        Command(ArgList().Num(CommandStartSnow));
        break;
      case 8:
        // Mostly a short pause with the engine drawing meanwhile.
        Command(ArgList().Num(CommandTogglePause));
        engine().DrawFilledRect(screen, coordinate(), coordinate(), 20, 20, vengine::Rgb{0, 0, 250});
        SetTimeMs(now += any({0, 42}));
        engine().FireTimers();
        if (any({0, 0, 0, 1}) == 0) Command(ArgList().Num(CommandTogglePause).Num(any({0, 1})));
        break;
      case 9:
        if (any({0, 0, 0, 0, 1}) == 1) Command(ArgList().Num(CommandStopSnow));
        break;
      case 10:
        Command(ArgList().Num(CommandSetWind).Num(any({0, 1, 3, 4, -3, 100, INT32_MIN})).Num(any({0, 1, 2, -2, -1, 50})));
        break;
      case 11:
        engine().DrawFilledRect(any({screen, mirror}), coordinate(), coordinate(), any({0, 1, 8, 30, kWidth * 2}),
                                any({0, 1, 8, 30, kHeight * 2}), vengine::Rgb{200, 100, 50});
        break;
      case 12:
        engine().CallDrawHook(any({screen, mirror}), coordinate(), coordinate(), any({-5, 0, 1, 9, kWidth, INT32_MAX}),
                              any({-5, 0, 1, 9, kHeight, INT32_MAX}), coordinate(), coordinate());
        break;
      default:
        now += any({0, 10, 42, 42, 100});
        SetTimeMs(now);
        engine().FireTimers();
        ++frames;
        break;
    }
    const std::string broken = CheckFilterInvariants(&unstamped_);
    ASSERT_EQ(broken, "");
  }
  EXPECT_GT(frames, 100);
}

}  // namespace
