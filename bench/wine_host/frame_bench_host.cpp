// The frame benchmark for the Windows module itself: a Win32 console
// program that loads revi.vov (and optionally a second module to compare
// with, e.g. a build of an earlier version) by file name with LoadLibraryA,
// drives it through the emulated engine with the scenes of snow_bench_frame,
// and times each frame that the module's own timer callback runs.
//
//   snow_wine_bench.exe [--frames N] [--repetitions R] [--filter TEXT]
//                       MODULE.vov [REFERENCE.vov]
//
// The module runs a frame only when its 42 ms interval has passed on the
// system clock, so each frame is timed on its own: the host waits for the
// interval, then times one timer call with QueryPerformanceCounter. A case
// gives the median of its N frames; the cases run R times, the modules
// taking turns in alternating order, and the table shows the median of the
// R medians with their spread (smallest and largest as a percentage of the
// median) and, with a reference module, the ratio module / reference.
//
// Scenes (as bench/bench_frame.cpp builds them): four soft round flake
// images of 8, 16, 24 and 32 pixels; the flakes shared out over layers 0
// to 2, one group per image on each; all three layers shown and clipped to
// the screen; with "two_masked_regions", layer 1 has a soft ellipse over
// the left middle and layer 2 a mask with no holes over the right middle.
#include <windows.h>
// The engine's archive operation is called LoadImage; nothing here uses
// the Win32 function of that name.
#undef LoadImage

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/scene_pictures.h"
#include "engine/alpha_codec.h"
#include "engine/engine.h"
#include "engine/module_loader.h"

namespace {

using vengine::ArgList;

constexpr int32_t kLayers = 3;
constexpr int32_t kWarmUpFrames = 3;
constexpr DWORD kFrameIntervalMs = 42;

struct FrameCase {
  int32_t width, height, flakes;
  bool regions;
  std::string Name() const {
    return std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(flakes) + "/" +
           (regions ? "two_masked_regions" : "no_region");
  }
};

// The frames of one case on one module; empty after an error, which is
// printed.
class CaseRun {
 public:
  CaseRun(const vengine::FilterExports& exports, const FrameCase& c) : exports_(exports), c_(c), engine_(c.width, c.height, 7) {}

  bool Build() {
    if (exports_.createFilter(&engine_) != 0) return Fail("CreateFilter");
    engine_.SetDrawHook(exports_.hookDrawDC);
    for (int32_t slot = 0; slot < snowbench::kFlakeSizeCount; ++slot) {
      const int32_t size = snowbench::kFlakeSizes[slot];
      if (!AddImage("flake" + std::to_string(size), snowbench::SoftFlake(size), size, size)) return false;
      if (!Command(ArgList().Num(0).Str("flake" + std::to_string(size)).Num(slot))) return false;
    }
    if (c_.regions) {
      if (!Region(1, c_.width / 8, c_.height / 4, c_.width / 2, c_.height / 2,
                  snowbench::SoftEllipseMask(c_.width / 2, c_.height / 2)))
        return false;
      if (!Region(2, 3 * c_.width / 8, c_.height / 6, c_.width / 2, 2 * c_.height / 3,
                  snowbench::WavyMask(c_.width / 2, 2 * c_.height / 3, 3)))
        return false;
    }
    for (int32_t layer = 0; layer < kLayers; ++layer)
      if (!Command(ArgList().Num(4).Num(layer).Num(0).Num(0).Num(c_.width).Num(c_.height))) return false;
    const int32_t groups = kLayers * snowbench::kFlakeSizeCount;
    for (int32_t k = 0; k < groups; ++k) {
      const int32_t count = c_.flakes / groups + (k < c_.flakes % groups ? 1 : 0);
      if (count > 0 && !Command(ArgList().Num(2).Num(k / snowbench::kFlakeSizeCount).Num(k % snowbench::kFlakeSizeCount).Num(count).Num(256)))
        return false;
    }
    if (!Command(ArgList().Num(3).Num(0).Num(1).Num(1).Num(1).Num(2).Num(1))) return false;
    const int32_t screen = engine_.CreateSurface(c_.width, c_.height);
    for (int32_t y = 0; y < c_.height; ++y)
      engine_.FillSurface(screen, 0, y, c_.width, 1,
                          vengine::Rgb{static_cast<uint8_t>(y * 255 / c_.height), 90, static_cast<uint8_t>(255 - y % 256)});
    engine_.SwitchScreen(screen, 0, 0);
    return Command(ArgList().Num(6));
  }

  // The median of the frames in microseconds, or a negative number.
  double MedianFrameUs(int32_t frames) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    DWORD lastFrame = timeGetTime();
    for (int32_t i = 0; i < kWarmUpFrames + frames; ++i) {
      while (timeGetTime() - lastFrame < kFrameIntervalMs + 1) Sleep(1);
      const size_t presentsBefore = engine_.Presents().size();
      LARGE_INTEGER start, end;
      QueryPerformanceCounter(&start);
      engine_.FireTimers();
      QueryPerformanceCounter(&end);
      lastFrame = timeGetTime();
      if (engine_.Presents().size() == presentsBefore) {
        Fail("a timer call ran no frame");
        return -1.0;
      }
      engine_.ClearPresents();
      engine_.Log().Clear();
      if (i >= kWarmUpFrames)
        times.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

  void Finish() {
    Command(ArgList().Num(8));
    exports_.deleteFilter();
  }

 private:
  bool Fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s failed\n", c_.Name().c_str(), what.c_str());
    return false;
  }
  bool Command(const ArgList& args) {
    if (engine_.Call(exports_.filterFunc, args) == FILTER_OK) return true;
    return Fail("a script command");
  }
  bool AddImage(const std::string& name, const std::vector<uint8_t>& alpha, int32_t width, int32_t height) {
    const auto encoded = vengine::EncodeAlphaRecord(alpha.data(), width, height);
    if (!encoded.has_value()) return Fail("encoding " + name);
    engine_.Images().AddRecord(name, encoded->record);
    return true;
  }
  bool Region(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, const std::vector<uint8_t>& mask) {
    const std::string name = "region" + std::to_string(layer);
    return AddImage(name, mask, width, height) &&
           Command(ArgList().Num(1).Num(layer).Str(name).Num(x).Num(y));
  }

  const vengine::FilterExports& exports_;
  FrameCase c_;
  vengine::Engine engine_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Cell(const std::vector<double>& medians) {
  if (medians.empty()) return "-";
  const double m = Median(medians);
  const auto [low, high] = std::minmax_element(medians.begin(), medians.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.2f ms (-%.0f%% +%.0f%%)", m / 1e3, (m - *low) / m * 100.0,
                (*high - m) / m * 100.0);
  return text;
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--frames N] [--repetitions R] [--filter TEXT] MODULE.vov [REFERENCE.vov]\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t frames = 15, repetitions = 5;
  std::string filter;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--frames" || arg == "--repetitions" || arg == "--filter") && i + 1 < argc) {
      const char* value = argv[++i];
      if (arg == "--filter") filter = value;
      else (arg == "--frames" ? frames : repetitions) = std::max(1, std::atoi(value));
    } else if (!arg.empty() && arg[0] != '-' && paths.size() < 2) {
      paths.push_back(arg);
    } else {
      return Usage(argv[0]);
    }
  }
  if (paths.empty()) return Usage(argv[0]);

  std::vector<FrameCase> cases;
  const int32_t screens[][2] = {{640, 480}, {1920, 1080}};
  for (const auto& screen : screens)
    for (int32_t flakes : {500, 5000})
      for (bool regions : {false, true}) cases.push_back({screen[0], screen[1], flakes, regions});
  for (bool regions : {false, true})
    for (int32_t flakes : {100, 1000, 10000, 100000}) cases.push_back({1920, 1080, flakes, regions});
  cases.erase(std::remove_if(cases.begin(), cases.end(),
                             [&](const FrameCase& c) { return c.Name().find(filter) == std::string::npos; }),
              cases.end());

  std::vector<vengine::FilterModule> modules(paths.size());
  for (size_t m = 0; m < paths.size(); ++m) {
    std::string error;
    if (!modules[m].Load(paths[m], &error)) {
      std::fprintf(stderr, "%s: %s\n", paths[m].c_str(), error.c_str());
      return 1;
    }
  }
  // medians[case][module]: one median per repetition.
  std::vector<std::vector<std::vector<double>>> medians(cases.size(), std::vector<std::vector<double>>(paths.size()));
  bool failed = false;
  for (int32_t rep = 0; rep < repetitions; ++rep) {
    for (size_t k = 0; k < cases.size(); ++k) {
      for (size_t turn = 0; turn < paths.size(); ++turn) {
        const size_t m = (turn + rep + k) % paths.size();  // the modules take turns going first
        CaseRun run(modules[m].Exports(), cases[k]);
        const bool built = run.Build();
        const double us = built ? run.MedianFrameUs(frames) : -1.0;
        run.Finish();
        if (us < 0) {
          failed = true;
          continue;
        }
        medians[k][m].push_back(us);
      }
    }
  }

  std::printf("revi.vov frames under wine: median of %d repetitions of the median of %d frames (spread: smallest "
              "and largest repetition)\n",
              repetitions, frames);
  std::printf("module:    %s\n", paths[0].c_str());
  if (paths.size() > 1) std::printf("reference: %s\n", paths[1].c_str());
  std::printf("\n%-38s  %-26s  %-26s  %s\n", "case", "module", paths.size() > 1 ? "reference" : "", paths.size() > 1 ? "module/reference" : "");
  for (size_t k = 0; k < cases.size(); ++k) {
    std::string ratio;
    if (paths.size() > 1 && !medians[k][0].empty() && !medians[k][1].empty()) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", Median(medians[k][0]) / Median(medians[k][1]));
      ratio = text;
    }
    std::printf("%-38s  %-26s  %-26s  %s\n", cases[k].Name().c_str(), Cell(medians[k][0]).c_str(),
                paths.size() > 1 ? Cell(medians[k][1]).c_str() : "", ratio.c_str());
  }
  std::fflush(stdout);
  return failed ? 1 : 0;
}
