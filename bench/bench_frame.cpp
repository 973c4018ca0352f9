// Whole frames: RunFrame against a naive frame that copies the whole screen
// back and draws every flake, on the same scene.
//
// A scene: four soft round flake images (8x8, 16x16, 24x24, 32x32) and the
// flakes shared out over layers 0, 1 and 2, one group per image on each,
// starting on screen, all three layers shown and clipped to the screen.
// "no_region": no layer has a region. "two_masked_regions": layer 1 has a
// soft ellipse over the left middle of the screen and layer 2 a mask with
// no holes over the right middle, so the flakes behind them are faded.
// Five frames run before timing starts.
//
// RunFrame restores with the cached copier and draws with the compositing
// kernel that CreateFilter chose, each block of the restore copied once.
// RunFrame_streaming_restores sends the restores through gRowCopier, as
// every copy went before the cached copier (only where the two differ,
// that is where the probe chose the streaming copier); RunFrame_with_<copier>
// restores through each other copier this processor offers, which shows
// what the choice costs in a whole frame; RunFrame_with_<kernel> draws with
// each other vector kernel this processor runs (Ssse3 where the table
// chose Avx2, say). RunFrame_previous is the frame
// before banding, with the same copies: the same kernels, each flake drawn
// whole when its update cuts it and always through the coverage map, and
// the restore pass marking its map of done blocks flake by flake.
// RunFrame_previous_again is RunFrame_previous once more, in a scene of its
// own: the two do the same work, so their ratio is what this machine's
// noise and the places of the buffers alone make of a frame, the floor
// under which RunFrame / RunFrame_previous says nothing.
// RunFrame_band<N> is RunFrame with bands of N rows (the default is
// kDefaultBandRows), for choosing the height. RunFrame_scalar is the frame
// as it was before the vector kernels: the scalar kernel, and a restore of
// every rectangle whole. The naive frame uses gRowCopier for its
// whole-screen copy and the chosen kernel. bound is the memory traffic of
// the same frame and nothing else (bench/bound_frame.h).
//
// Names: frame/<screen>/<flakes>/<regions>/
//        <RunFrame|RunFrame_streaming_restores|RunFrame_with_<copier>|RunFrame_with_<kernel>|
//         RunFrame_previous|RunFrame_previous_again|RunFrame_band<N>|RunFrame_scalar|naive|bound>.
// On both screens RunFrame, RunFrame_previous and RunFrame_previous_again
// also run with 100 to 100,000 flakes, for the cost per flake; bound and
// RunFrame_with_<kernel> with 100,000 on 1920x1080.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/frame_tick.h"
#include "bench/bound_frame.h"
#include "bench/naive_frame.h"
#include "bench/snow_scene.h"
#include "plugin/filter_state.h"
#include "render/draw_flake.h"
#include "render/flake_bands.h"
#include "render/flake_kernels.h"
#include "render/restore_pass.h"
#include "render/row_copiers.h"
#include "tests/support/processor_support.h"

namespace {

using snowbench::Scene;

constexpr int32_t kLayers = 3;
constexpr int32_t kWarmUpFrames = 5;

struct FrameCase {
  int32_t width, height, flakes;
  bool regions;
};

void BuildScene(Scene& scene, const FrameCase& c) {
  for (int32_t slot = 0; slot < snowbench::kFlakeSizeCount; ++slot)
    scene.LoadSoftFlake(slot, snowbench::kFlakeSizes[slot]);
  if (c.regions) {
    snowbench::RegionSpec ellipse = {1, c.width / 8, c.height / 4, c.width / 2, c.height / 2, {}};
    ellipse.mask = snowbench::SoftEllipseMask(ellipse.width, ellipse.height);
    snowbench::RegionSpec pane = {2, 3 * c.width / 8, c.height / 6, c.width / 2, 2 * c.height / 3, {}};
    pane.mask = snowbench::WavyMask(pane.width, pane.height, 3);
    scene.SetRegion(ellipse);
    scene.SetRegion(pane);
  }
  for (int32_t layer = 0; layer < kLayers; ++layer) scene.ClipToScreen(layer);
  scene.AddFlakes(c.flakes, kLayers);
  scene.ShowFirstLayers(kLayers);
  scene.Start();
}

struct Copier {
  const char* name;
  RowCopier copy;
};
const Copier kCopiers[] = {
    {"CopyRowsStreaming", CopyRowsStreaming},
    {"CopyRowsMmx", CopyRowsMmx},
    {"CopyRowsSse2", CopyRowsSse2},
    {"CopyRowsPlain", CopyRowsPlain},
};

const char* CopierName(RowCopier copy) {
  for (const Copier& c : kCopiers)
    if (c.copy == copy) return c.name;
  return "unknown";
}

enum class Frame { RunFrame, Previous, Scalar, Naive, Bound };

// The frame being timed; restores null keeps the cached copier that
// CreateFilter chose, bandRows 0 the default band height, kernel null the
// kernel it chose.
struct FrameKind {
  Frame frame;
  RowCopier restores;
  int32_t bandRows = 0;
  FlakeKernel kernel = nullptr;
};

RestoreMode RestoreModeOf(Frame frame) {
  if (frame == Frame::Scalar) return RestoreMode::EveryRectangle;
  if (frame == Frame::Previous) return RestoreMode::EachBlockOnceByFlake;
  return RestoreMode::EachBlockOnce;
}

void BM_Frame(benchmark::State& state, const FrameCase& c, FrameKind kind) {
  Scene scene(c.width, c.height);
  BuildScene(scene, c);
  if (!scene.Error().empty()) {
    state.SkipWithError(scene.Error().c_str());
    return;
  }
  if (kind.restores != nullptr) gCachedRowCopier = kind.restores;
  if (kind.kernel != nullptr) gFlakeKernel = kind.kernel;
  if (kind.frame == Frame::Scalar) gFlakeKernel = DrawFlakeRowsScalar;
  gRestoreMode = RestoreModeOf(kind.frame);
  gCompositing = kind.frame == Frame::Previous || kind.frame == Frame::Scalar ? Compositing::FlakeByFlake
                                                                                : Compositing::InBands;
  gBandRows = kind.bandRows != 0 ? kind.bandRows : kDefaultBandRows;
  std::string label = CopierName(gCachedRowCopier);
  for (int i = 0; i < kFlakeKernelCount; ++i)
    if (kFlakeKernels[i].kernel == gFlakeKernel) label += std::string(", ") + kFlakeKernels[i].name;
  state.SetLabel(label);
  void (*frame)() = kind.frame == Frame::Naive ? snowbench::NaiveFrame : RunFrame;
  for (int32_t i = 0; i < kWarmUpFrames; ++i) frame();
  // A scene whose flakes draw nothing would time empty frames.
  const FilterState& s = *gState;
  if (std::memcmp(s.overlayBits, s.screenBits, static_cast<size_t>(s.overlayPitch) * s.height) == 0) {
    state.SkipWithError("no flake was drawn");
    return;
  }
  if (kind.frame == Frame::Bound) {
    const snowbench::BoundFrame bound;
    for (auto _ : state) {
      benchmark::DoNotOptimize(bound.Run());
      benchmark::ClobberMemory();
    }
    state.counters["restored_bytes"] = static_cast<double>(bound.RestoredBytes());
    return;
  }
  const uint64_t presentsBefore = scene.Host().Presents();
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
  }
  gRestoreMode = RestoreMode::EachBlockOnce;
  gCompositing = Compositing::InBands;
  gBandRows = kDefaultBandRows;
  if (scene.Host().Presents() - presentsBefore != static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("a frame did not present the overlay once");
    return;
  }
  state.SetItemsProcessed(state.iterations() * c.flakes);
  state.counters["flakes"] = c.flakes;
}

std::string CaseName(const FrameCase& c) {
  return "frame/" + std::to_string(c.width) + "x" + std::to_string(c.height) + "/" +
         std::to_string(c.flakes) + "/" + (c.regions ? "two_masked_regions" : "no_region") + "/";
}

void Register(const std::string& name, const FrameCase& c, FrameKind kind) {
  benchmark::RegisterBenchmark(name.c_str(), BM_Frame, c, kind)->Unit(benchmark::kMicrosecond);
}

struct ChosenRoutines {
  RowCopier whole, cached;
  FlakeKernel kernel;
};
ChosenRoutines ChosenRoutinesHere() {
  Scene scene(640, 480);
  return {gRowCopier, gCachedRowCopier, gFlakeKernel};
}

// RunFrame_with_<kernel> for every vector kernel that runs here but the
// chosen one.
void RegisterOtherKernels(const FrameCase& c, FlakeKernel chosen) {
  for (int i = 0; i < kFlakeKernelCount; ++i)
    if (kFlakeKernels[i].kernel != chosen && kFlakeKernels[i].kernel != DrawFlakeRowsScalar &&
        FlakeKernelRunsHere(kFlakeKernels[i].kernel))
      Register(CaseName(c) + "RunFrame_with_" + kFlakeKernels[i].name, c,
               {Frame::RunFrame, nullptr, 0, kFlakeKernels[i].kernel});
}

const bool kRegistered = [] {
  const ChosenRoutines chosen = ChosenRoutinesHere();
  const int32_t screens[][2] = {{640, 480}, {1920, 1080}};
  for (const auto& screen : screens)
    for (int32_t flakes : {500, 5000})
      for (bool regions : {false, true}) {
        const FrameCase c = {screen[0], screen[1], flakes, regions};
        Register(CaseName(c) + "RunFrame", c, {Frame::RunFrame, nullptr});
        if (chosen.whole != chosen.cached)
          Register(CaseName(c) + "RunFrame_streaming_restores", c, {Frame::RunFrame, chosen.whole});
        for (const Copier& copier : kCopiers)
          if (copier.copy != chosen.cached && copier.copy != chosen.whole && RowCopierRunsHere(copier.copy))
            Register(CaseName(c) + "RunFrame_with_" + copier.name, c, {Frame::RunFrame, copier.copy});
        RegisterOtherKernels(c, chosen.kernel);
        Register(CaseName(c) + "RunFrame_previous", c, {Frame::Previous, nullptr});
        Register(CaseName(c) + "RunFrame_previous_again", c, {Frame::Previous, nullptr});
        Register(CaseName(c) + "RunFrame_scalar", c, {Frame::Scalar, nullptr});
        Register(CaseName(c) + "naive", c, {Frame::Naive, nullptr});
        Register(CaseName(c) + "bound", c, {Frame::Bound, nullptr});
      }
  // The cost per flake as the count grows (500 and 5000 come from above),
  // before and after.
  for (const auto& screen : screens)
    for (bool regions : {false, true})
      for (int32_t flakes : {100, 300, 1000, 3000, 10000, 30000, 100000}) {
        const FrameCase c = {screen[0], screen[1], flakes, regions};
        Register(CaseName(c) + "RunFrame", c, {Frame::RunFrame, nullptr});
        Register(CaseName(c) + "RunFrame_previous", c, {Frame::Previous, nullptr});
        Register(CaseName(c) + "RunFrame_previous_again", c, {Frame::Previous, nullptr});
        if (flakes == 100000 && screen[0] == 1920) {
          Register(CaseName(c) + "bound", c, {Frame::Bound, nullptr});
          RegisterOtherKernels(c, chosen.kernel);
        }
      }
  // The band height, on the frames that band (those with regions: without
  // a coverage map no frame bands).
  for (int32_t flakes : {10000, 100000})
    for (int32_t rows : {8, 16, 64, 128}) {
      const FrameCase c = {1920, 1080, flakes, true};
      Register(CaseName(c) + "RunFrame_band" + std::to_string(rows), c, {Frame::RunFrame, nullptr, rows});
    }
  return true;
}();

}  // namespace
