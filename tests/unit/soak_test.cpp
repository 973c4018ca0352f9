// The soak: a long seeded script of frames with commands mixed in, as a
// script author might send them over hours: groups added, images reloaded
// into slots in use, regions replaced, layers shown and hidden, clips moved,
// pause and resume, stop and start, the wind, the mirror, the engine drawing
// and switching its screen. After every command and every frame the
// filter's records keep their invariants (support/filter_invariants.h) and
// its memory stays flat: every heap block it holds is one that its records
// name, and it holds no image record, timer or surface id beyond what the
// running snow needs.
//
// The run is 20,000 frames (about 14 minutes of snow at 42 ms a frame), short
// enough for the Windows build under wine; SNOW_SOAK_FRAMES asks for more,
// e.g. SNOW_SOAK_FRAMES=1000000 for a million.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "platform/platform.h"
#include "plugin/filter_state.h"
#include "layers/coverage_summary.h"
#include "render/flake_bands.h"
#include "render/restore_pass.h"
#include "render/row_copiers.h"
#include "support/filter_fixture.h"
#include "support/filter_invariants.h"

namespace {

using vengine::ArgList;

// Not a multiple of 8, so the 8-pixel widening reaches past the right edge.
constexpr int32_t kWidth = 77;
constexpr int32_t kHeight = 53;
constexpr int64_t kDefaultFrames = 20000;
constexpr int32_t kFrameMs = 42;
constexpr int32_t kFlakeSlots = 4;


int64_t SoakFrames() {
  const char* text = std::getenv("SNOW_SOAK_FRAMES");
  if (text == nullptr || *text == '\0') return kDefaultFrames;
  char* end = nullptr;
  const long long frames = std::strtoll(text, &end, 10);
  return (end != nullptr && *end == '\0' && frames > 0) ? frames : kDefaultFrames;
}

std::vector<uint8_t> Alpha(int32_t width, int32_t height, uint32_t seed) {
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < alpha.size(); ++i) {
    const uint32_t h = (static_cast<uint32_t>(i) + seed * 7919u) * 2654435761u;
    alpha[i] = (h >> 29) == 0 ? 0 : static_cast<uint8_t>(h >> 21);
  }
  return alpha;
}

struct ImageSpec {
  const char* name;
  int32_t width, height;
};
// Flakes, all smaller than the screen, so any of them may go into a slot
// that groups use; masks of every placement, one larger than the screen.
constexpr ImageSpec kFlakes[] = {{"flake3", 3, 3}, {"flake5x4", 5, 4}, {"flake8", 8, 8}, {"flake12x10", 12, 10}};
constexpr ImageSpec kMasks[] = {{"hill", kWidth, 20}, {"blob", 30, 25}, {"huge", 90, 70}, {"sliver", 4, 2}};

class Soak : public FilterFixture {
 protected:
  Soak() : FilterFixture(kWidth, kHeight, 7) {}

  void SetUp() override {
    heapAtStart_ = PlatformLiveHeapBlocks();
    FilterFixture::SetUp();
    uint32_t seed = 1;
    for (const ImageSpec& spec : kFlakes) AddImage(spec, seed++);
    for (const ImageSpec& spec : kMasks) AddImage(spec, seed++);
    screen_ = engine().CreateSurface(kWidth, kHeight);
    bigScreen_ = engine().CreateSurface(kWidth + 23, kHeight + 17);
    mirror_ = engine().CreateSurface(20, 12);
    engine().FillSurface(screen_, 0, 0, kWidth, kHeight, vengine::Rgb{20, 40, 90});
    engine().FillSurface(bigScreen_, 0, 0, kWidth + 23, kHeight + 17, vengine::Rgb{90, 40, 20});
    engine().FillSurface(mirror_, 0, 0, 20, 12, vengine::Rgb{200, 200, 10});
    engine().SwitchScreen(screen_, 0, 0);
    surfaceCount_ = engine().SurfaceCount();
  }

  void AddImage(const ImageSpec& spec, uint32_t seed) {
    const std::vector<uint8_t> alpha = Alpha(spec.width, spec.height, seed);
    engine().Images().AddRecord(spec.name, vengine::EncodeAlphaRecord(alpha.data(), spec.width, spec.height)->record);
  }

  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  int32_t Between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Pick(static_cast<uint32_t>(hi - lo + 1))); }
  bool Running() const { return gState->timerHandle != 0; }

  // The heap blocks that the records name: the state, the map, the masks,
  // the flake arrays of the groups in use and the loaded images. Anything
  // the filter holds beyond these would be lost to it.
  static int64_t BlocksNamedByRecords() {
    int64_t blocks = 1 + (gState->coverage != nullptr ? 1 : 0) + (CoverageSummaryHeld() ? 1 : 0) + RestoreBlocksHeld() +
                     FlakeBandBlocksHeld();
    for (const SnowLayer& layer : gLayers) {
      blocks += layer.regionMask != nullptr ? 1 : 0;
      for (int32_t g = 0; g < layer.groupCount && g < kGroupsPerLayer; ++g)
        blocks += layer.groupFlakes[g] != nullptr ? 1 : 0;
    }
    for (const FlakeImage& image : gFlakeImages) blocks += image.alpha != nullptr ? 1 : 0;
    return blocks;
  }

  // Everything that must hold after a step; empty when it does.
  std::string Broken() {
    std::string broken = CheckFilterInvariants(&unstamped_);
    if (!broken.empty()) return broken;
    std::ostringstream out;
    const int64_t held = PlatformLiveHeapBlocks() - heapAtStart_;
    if (held != BlocksNamedByRecords())
      out << held << " heap blocks held, " << BlocksNamedByRecords() << " named by the records";
    else if (engine().LiveImageRecords() != 0)
      out << engine().LiveImageRecords() << " image records not given back";
    else if (engine().TimerCount() != (Running() ? 1u : 0u))
      out << engine().TimerCount() << " timers registered";
    else if (engine().FilterSurfaceIds() != 1u)
      out << engine().FilterSurfaceIds() << " surface ids taken";
    else if (engine().SurfaceCount() != surfaceCount_)
      out << engine().SurfaceCount() << " surfaces, " << surfaceCount_ << " at the start";
    else if (PriorityClass() != filter_fixture::kNormalPriorityClass)
      out << "priority class " << PriorityClass() << " not given back";
    return out.str();
  }

  // A command, with the result it must give (or either when expect is -1).
  void Send(const std::string& what, const ArgList& args, int32_t expect) {
    step_ = what;
    const int32_t result = Run(args);
    if (result == FILTER_ERROR) unstamped_.NoteFailedCommand();
    if (expect >= 0 && result != expect) problem_ = what + " returned " + std::to_string(result);
  }

  void AddGroup() {
    const int32_t layer = static_cast<int32_t>(Pick(kLayerCount));
    const bool room = gLayers[layer].groupCount < kGroupsPerLayer;
    ArgList args = ArgList().Num(CommandAddFlakeGroup).Num(layer).Num(static_cast<int32_t>(Pick(kFlakeSlots)));
    args.Num(Between(1, 10)).Num(Between(60, 300));
    if (Pick(3) == 0) args.Num(1);
    Send("AddFlakeGroup " + std::to_string(layer), args, room ? FILTER_OK : FILTER_ERROR);
  }

  void ReloadImage() {
    const int32_t slot = static_cast<int32_t>(Pick(kFlakeSlots));
    if (Pick(10) == 0) {
      // A name the archive lacks empties the slot; its groups draw nothing.
      Send("LoadFlakeImage missing", ArgList().Num(CommandLoadFlakeImage).Str("missing").Num(slot), FILTER_ERROR);
      return;
    }
    const ImageSpec& spec = kFlakes[Pick(4)];
    Send(std::string("LoadFlakeImage ") + spec.name, ArgList().Num(CommandLoadFlakeImage).Str(spec.name).Num(slot), FILTER_OK);
  }

  void ReplaceRegion() {
    const int32_t layer = static_cast<int32_t>(Pick(kLayerCount));
    const ImageSpec& mask = kMasks[Pick(4)];
    switch (Pick(5)) {
      case 0:
        Send("SetLayerRegion default", ArgList().Num(CommandSetLayerRegion).Num(layer), FILTER_OK);
        break;
      case 1:
        Send("SetLayerRegion opacity", ArgList().Num(CommandSetLayerRegion).Num(layer).Num(Between(0, 255)), FILTER_OK);
        break;
      case 2:
        // y is not a number: the mask stays, unstamped.
        Send("SetLayerRegion bad y",
             ArgList().Num(CommandSetLayerRegion).Num(layer).Str(mask.name).Num(Between(-10, 60)).Str("y").Num(9),
             FILTER_ERROR);
        break;
      default:
        Send(std::string("SetLayerRegion ") + mask.name,
             ArgList().Num(CommandSetLayerRegion).Num(layer).Str(mask.name).Num(Between(-40, kWidth)).Num(Between(-30, kHeight))
                 .Num(Between(0, 255)),
             FILTER_OK);
        break;
    }
  }

  void MoveClip() {
    const int32_t layer = static_cast<int32_t>(Pick(kLayerCount));
    Send("SetLayerClip", ArgList().Num(CommandSetLayerClip).Num(layer).Num(Between(-20, 70)).Num(Between(-20, 50))
                             .Num(Between(-10, 120)).Num(Between(-10, 90)),
         FILTER_OK);
  }

  void ShowOrHide() {
    ArgList args = ArgList().Num(CommandShowLayers);
    const int32_t pairs = Between(1, 3);
    for (int32_t i = 0; i < pairs; ++i) args.Num(static_cast<int32_t>(Pick(kLayerCount))).Num(Pick(3) != 0 ? 1 : 0);
    Send("ShowLayers", args, gState->totalFlakes != 0 ? FILTER_OK : FILTER_ERROR);
  }

  void Start() {
    const bool can = Running() || (gState->totalFlakes != 0 && gState->shownLayers != 0);
    Send("StartSnow", ArgList().Num(CommandStartSnow), can ? FILTER_OK : FILTER_ERROR);
  }

  // After a stop the layers are empty: a script fills and starts them again.
  void Restart() {
    const int32_t layer = static_cast<int32_t>(Pick(kLayerCount));
    Send("AddFlakeGroup (restart)",
         ArgList().Num(CommandAddFlakeGroup).Num(layer).Num(static_cast<int32_t>(Pick(kFlakeSlots))).Num(Between(5, 20)).Num(256),
         gLayers[layer].groupCount < kGroupsPerLayer ? FILTER_OK : FILTER_ERROR);
    Send("ShowLayers (restart)", ArgList().Num(CommandShowLayers).Num(layer).Num(1), FILTER_OK);
    Send("StartSnow (restart)", ArgList().Num(CommandStartSnow), FILTER_OK);
  }

  // The engine draws into its own surfaces, never into the overlay.
  void EngineDraws() {
    const int32_t target = Pick(3) == 0 ? mirror_ : Pick(2) == 0 ? screen_ : bigScreen_;
    const vengine::Rgb colour{static_cast<uint8_t>(Pick(256)), 60, 60};
    step_ = "the engine draws";
    const std::optional<int32_t> hook =
        engine().DrawFilledRect(target, Between(-10, 90), Between(-10, 70), Between(0, 40), Between(0, 30), colour);
    if (hook.has_value() && *hook != 0 && *hook != 1) problem_ = "Hook_DrawDC returned " + std::to_string(*hook);
  }

  void SwitchScreen() {
    step_ = "a screen switch";
    if (Pick(2) == 0)
      engine().SwitchScreen(screen_, 0, 0);
    else
      engine().SwitchScreen(bigScreen_, Between(0, 23), Between(0, 17));
  }

  void RandomCommand() {
    if (!Running() && Pick(3) == 0) return Restart();
    // A pause lasts a few commands, not half the run.
    if (Running() && gState->paused != 0 && Pick(2) == 0)
      return Send("TogglePause (resume)", ArgList().Num(CommandTogglePause).Num(static_cast<int32_t>(Pick(2))), FILTER_OK);
    switch (Pick(16)) {
      case 0: case 1: return AddGroup();
      case 2: case 3: return ReloadImage();
      case 4: case 5: return ReplaceRegion();
      case 6: return MoveClip();
      case 7: case 8: return ShowOrHide();
      case 9:
        return Pick(2) == 0 ? Send("TogglePause", ArgList().Num(CommandTogglePause), FILTER_OK)
                            : Send("TogglePause 1", ArgList().Num(CommandTogglePause).Num(1), FILTER_OK);
      case 10: return Pick(4) == 0 ? Send("StopSnow", ArgList().Num(CommandStopSnow), FILTER_OK) : Start();
      case 11: return Send("SetWind", ArgList().Num(CommandSetWind).Num(Between(0, 9)).Num(Between(0, 5)), FILTER_OK);
      case 12:
        return Pick(3) == 0 ? Send("BindMirrorSurface", ArgList().Num(CommandBindMirrorSurface), FILTER_OK)
                            : Send("BindMirrorSurface mirror",
                                   ArgList().Num(CommandBindMirrorSurface).Num(mirror_).Num(static_cast<int32_t>(Pick(4))), FILTER_OK);
      case 13: case 14: return EngineDraws();
      default: return SwitchScreen();
    }
  }

  int64_t heapAtStart_ = 0;
  size_t surfaceCount_ = 0;
  int32_t screen_ = -1, bigScreen_ = -1, mirror_ = -1;
  std::mt19937 rng_{20240601u};
  UnstampedMasks unstamped_;
  std::string step_;
  std::string problem_;
};

TEST_F(Soak, InvariantsAndMemoryHoldOverEveryFrame) {
  const int64_t frames = SoakFrames();
  for (int32_t slot = 0; slot < kFlakeSlots; ++slot)
    ASSERT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str(kFlakes[slot].name).Num(slot)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(3).Str("hill").Num(0).Num(kHeight - 20)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(kWidth).Num(kHeight)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(40).Num(200)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(3).Num(2).Num(10).Num(256).Num(1)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandShowLayers).Num(0).Num(1).Num(3).Num(1)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  ASSERT_EQ(Broken(), "") << "after the set-up";
  if (filter_fixture::PlainCopierForced()) {
    ASSERT_EQ(gRowCopier, &CopyRowsPlain);
    ASSERT_EQ(gCachedRowCopier, &CopyRowsPlain);
  }

  int64_t framesRun = 0, framesRunning = 0, commands = 0;
  for (int64_t frame = 0; frame < frames; ++frame) {
    // About one command in every 12 frames, a few at once now and then.
    if (Pick(12) == 0) {
      const uint32_t burst = Pick(8) == 0 ? 1 + Pick(5) : 1;
      for (uint32_t i = 0; i < burst; ++i) {
        RandomCommand();
        ++commands;
        ASSERT_EQ(problem_, "") << "frame " << frame;
        ASSERT_EQ(Broken(), "") << "frame " << frame << ", after " << step_;
      }
    }
    step_ = "a timer call";
    const uint64_t presentsBefore = engine().Presents().size();
    AdvanceTimeMs(kFrameMs);
    for (int32_t result : engine().FireTimers()) ASSERT_EQ(result, TIMER_DONE) << "frame " << frame;
    if (engine().Presents().size() > presentsBefore) ++framesRun;
    if (Running() && gState->paused == 0) ++framesRunning;
    ASSERT_EQ(Broken(), "") << "frame " << frame << ", after a timer call";
    // The engine's logs grow with every call; they are not what is soaked.
    if ((frame & 255) == 0) {
      engine().Log().Clear();
      engine().ClearPresents();
      engine().ClearMessages();
      ClearPriorityChanges();
    }
  }
  // The script kept the snow going: most frames ran, commands came
  // throughout.
  EXPECT_GT(framesRun, frames / 2);
  EXPECT_GT(framesRunning, frames / 2);
  EXPECT_GT(commands, frames / 20);
  std::printf("soak: %lld frames, %lld run by the timer, %lld commands\n", static_cast<long long>(frames),
              static_cast<long long>(framesRun), static_cast<long long>(commands));

  ASSERT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  ASSERT_EQ(Broken(), "") << "after the last StopSnow";
}

}  // namespace
