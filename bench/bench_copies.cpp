// The row copiers against memcpy of exactly the same rows.
//
// Cases: the whole screen (what StartSnow and the stop copy) at 640x480 and
// 1920x1080, and flake rectangles of 16x16 and 32x32 as the restore pass
// copies them: left at 13 + 8k (so widened from 8 + 8k, 24 and 40 pixels
// wide), scattered over a 1920x1080 screen, 256 of them per iteration.
// memcpy copies the same rows, with the same byte count per row and the
// same pitches. Names: copy/<case>/<copier>.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/snow_scene.h"
#include "plugin/filter_state.h"
#include "plugin/mmx_state.h"
#include "render/row_copiers.h"
#include "tests/support/processor_support.h"

namespace {

using snowbench::Scene;

struct Rect {
  int32_t x, y, width, height;
};

struct CopyCase {
  std::string name;
  int32_t screenWidth, screenHeight;
  std::vector<Rect> rects;
};

constexpr int32_t kFlakeRects = 256;

CopyCase WholeScreen(int32_t width, int32_t height) {
  return {"screen_" + std::to_string(width) + "x" + std::to_string(height), width, height,
          {{0, 0, width, height}}};
}

// Flake rectangles with lefts 13, 21, 29, ... (all 5 past the 8-pixel grid),
// widened exactly as the restore pass widens them.
CopyCase FlakeRects(int32_t size) {
  CopyCase c{"flake_" + std::to_string(size) + "x" + std::to_string(size) + "_at13", 1920, 1080, {}};
  const int32_t columns = (c.screenWidth - 13 - 48) / 8;
  for (int32_t i = 0; i < kFlakeRects; ++i) {
    const int32_t left = 13 + 8 * ((i * 97) % columns);
    const int32_t top = (i * 181) % (c.screenHeight - size);
    c.rects.push_back({WidenLeft(left), top, WidenWidth(left, size), size});
  }
  return c;
}

// memcpy in the place of a copier: one call per row, nothing clipped (every
// rectangle here lies on the screen).
void CopyRowsMemcpy(uint8_t* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                    const uint8_t* src, int32_t srcX, int32_t srcY, int32_t dstPitch,
                    int32_t srcPitch) {
  const size_t bytes = 3u * static_cast<size_t>(width);
  uint8_t* d = dst + static_cast<size_t>(y) * dstPitch + 3u * static_cast<size_t>(x);
  const uint8_t* s = src + static_cast<size_t>(srcY) * srcPitch + 3u * static_cast<size_t>(srcX);
  for (int32_t r = 0; r < height; ++r, d += dstPitch, s += srcPitch) std::memcpy(d, s, bytes);
}

struct Copier {
  const char* name;
  RowCopier copy;
  bool usesMmx;  // the callers' contract: EndMmx after the copies
};

const Copier kMemcpy = {"memcpy", CopyRowsMemcpy, false};
const Copier kCopiers[] = {
    {"CopyRowsStreaming", CopyRowsStreaming, true},
    {"CopyRowsMmx", CopyRowsMmx, true},
    {"CopyRowsSse2", CopyRowsSse2, false},
    {"CopyRowsPlain", CopyRowsPlain, false},
};

void CopyAll(const Copier& copier, const CopyCase& c, uint8_t* dst, const uint8_t* src, int32_t pitch) {
  for (const Rect& r : c.rects) copier.copy(dst, r.x, r.y, r.width, r.height, src, r.x, r.y, pitch, pitch);
  if (copier.usesMmx) EndMmx();
}

void BM_Copy(benchmark::State& state, const CopyCase& c, const Copier& copier) {
  Scene scene(c.screenWidth, c.screenHeight);  // the copiers clip to its screen
  if (!scene.Error().empty()) {
    state.SkipWithError(scene.Error().c_str());
    return;
  }
  const int32_t pitch = SurfacePitch(c.screenWidth);
  const size_t size = static_cast<size_t>(pitch) * static_cast<size_t>(c.screenHeight);
  const snowbench::PageBuffer src(size), dst(size), expected(size);
  snowbench::PaintScreen(src.data(), c.screenWidth, c.screenHeight, pitch);

  // Timed only if it copies what memcpy copies.
  CopyAll(kMemcpy, c, expected.data(), src.data(), pitch);
  CopyAll(copier, c, dst.data(), src.data(), pitch);
  if (std::memcmp(dst.data(), expected.data(), size) != 0) {
    state.SkipWithError("the copier's rows differ from memcpy's");
    return;
  }

  for (auto _ : state) {
    CopyAll(copier, c, dst.data(), src.data(), pitch);
    benchmark::ClobberMemory();
  }
  int64_t bytes = 0;
  for (const Rect& r : c.rects) bytes += 3 * static_cast<int64_t>(r.width) * r.height;
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["rects"] = static_cast<double>(c.rects.size());
  state.counters["bytes_per_row"] = 3.0 * c.rects.front().width;
}

const bool kRegistered = [] {
  static const std::vector<CopyCase> cases = {WholeScreen(640, 480), WholeScreen(1920, 1080),
                                              FlakeRects(16), FlakeRects(32)};
  for (const CopyCase& c : cases) {
    benchmark::RegisterBenchmark(("copy/" + c.name + "/memcpy").c_str(), BM_Copy, c, kMemcpy)
        ->Unit(benchmark::kMicrosecond);
    for (const Copier& copier : kCopiers) {
      // A variant whose instructions this processor lacks is left out.
      if (!RowCopierRunsHere(copier.copy)) continue;
      benchmark::RegisterBenchmark(("copy/" + c.name + "/" + copier.name).c_str(), BM_Copy, c, copier)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace
