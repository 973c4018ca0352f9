// Flake compositing: DrawFlake against pixman and against the plain
// per-byte blend, on the same flakes at the same places.
//
// A 640x480 screen; layer 0 holds one group per flake image (soft round
// flakes of 8x8, 16x16 and 32x32, opacity 256). Layers 1 and 2 have region
// masks that are nowhere 0 over the area where the flakes are drawn. With
// "no_front" only layer 0 is shown; with "two_masked_front" layers 1 and 2
// are shown too, so every pixel is faded by both. Each iteration draws 256
// flakes at places spread over that area.
//
// pixman does the same job its own way: OVER of a solid white source
// through the flake's a8 mask onto the r8g8b8 overlay; with layers in
// front the mask is first taken IN the two layers' visibility (255 - mask
// byte), as a temporary a8 image.
//
// DrawFlake runs with the kernel that CreateFilter chose; "scalar" forces
// the scalar kernel (the loop DrawFlake had before the vector kernels), and
// each vector kernel this processor runs has an entry of its own.
//
// Names: composite/<size>/<front>/<DrawFlake|scalar|Sse2|Ssse3|per_byte|pixman>.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/per_byte_flake.h"
#include "bench/snow_scene.h"
#include "plugin/filter_state.h"
#include "render/draw_flake.h"
#include "render/flake_kernels.h"
#include "tests/support/processor_support.h"

namespace {

using snowbench::Scene;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kSizes[] = {8, 16, 32};  // image slot = index
constexpr int32_t kFlakesPerIteration = 256;

// The two regions in front, and the area that both cover.
const snowbench::RegionSpec kFront1 = {1, 64, 48, 512, 384, {}};
const snowbench::RegionSpec kFront2 = {2, 96, 64, 480, 352, {}};
constexpr int32_t kAreaLeft = 96, kAreaTop = 64, kAreaRight = 576, kAreaBottom = 412;

enum class Blend { DrawFlake, PerByte, Pixman };

struct Place {
  int32_t x, y;
};

std::vector<Place> Places(int32_t size) {
  std::vector<Place> places;
  uint32_t r = 2463534242u;
  for (int32_t i = 0; i < kFlakesPerIteration; ++i) {
    r ^= r << 13, r ^= r >> 17, r ^= r << 5;
    const int32_t x = kAreaLeft + static_cast<int32_t>(r % static_cast<uint32_t>(kAreaRight - kAreaLeft - size));
    const int32_t y = kAreaTop + static_cast<int32_t>((r >> 12) % static_cast<uint32_t>(kAreaBottom - kAreaTop - size));
    places.push_back({x, y});
  }
  return places;
}

// An a8 pixman image holding a copy of width x height bytes; the rows are
// padded to the 4-byte stride that pixman asks for.
class A8Image {
 public:
  A8Image(int32_t width, int32_t height, const uint8_t* bytes, bool inverted) {
    const int32_t stride = (width + 3) & ~3;
    bits_.assign(static_cast<size_t>(stride) * height / 4 + 1, 0);
    uint8_t* rows = reinterpret_cast<uint8_t*>(bits_.data());
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t v = bytes != nullptr ? bytes[static_cast<size_t>(y) * width + x] : 0;
        rows[static_cast<size_t>(y) * stride + x] = inverted ? static_cast<uint8_t>(255 - v) : v;
      }
    image_ = pixman_image_create_bits(PIXMAN_a8, width, height, bits_.data(), stride);
  }
  ~A8Image() { pixman_image_unref(image_); }
  A8Image(const A8Image&) = delete;
  A8Image& operator=(const A8Image&) = delete;
  pixman_image_t* get() const { return image_; }

 private:
  std::vector<uint32_t> bits_;
  pixman_image_t* image_;
};

// pixman's images over the filter's own overlay and records.
class PixmanFlakes {
 public:
  PixmanFlakes(int32_t slot, bool front)
      : size_(gFlakeImages[slot].width),
        front_(front),
        flake_(size_, size_, gFlakeImages[slot].alpha, false),
        scratch_(size_, size_, nullptr, false),
        visible1_(gLayers[1].regionWidth, gLayers[1].regionHeight, gLayers[1].regionMask, true),
        visible2_(gLayers[2].regionWidth, gLayers[2].regionHeight, gLayers[2].regionMask, true) {
    const pixman_color_t opaqueWhite = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    white_ = pixman_image_create_solid_fill(&opaqueWhite);
    overlay_ = pixman_image_create_bits(PIXMAN_r8g8b8, gState->width, gState->height,
                                        reinterpret_cast<uint32_t*>(gState->overlayBits),
                                        gState->overlayPitch);
  }
  ~PixmanFlakes() {
    pixman_image_unref(overlay_);
    pixman_image_unref(white_);
  }
  PixmanFlakes(const PixmanFlakes&) = delete;
  PixmanFlakes& operator=(const PixmanFlakes&) = delete;

  void Draw(int32_t x, int32_t y) {
    if (!front_) {
      pixman_image_composite32(PIXMAN_OP_OVER, white_, flake_.get(), overlay_, 0, 0, 0, 0, x, y, size_, size_);
      return;
    }
    pixman_image_composite32(PIXMAN_OP_SRC, flake_.get(), nullptr, scratch_.get(), 0, 0, 0, 0, 0, 0, size_, size_);
    pixman_image_composite32(PIXMAN_OP_IN, visible1_.get(), nullptr, scratch_.get(), x - gLayers[1].regionX,
                             y - gLayers[1].regionY, 0, 0, 0, 0, size_, size_);
    pixman_image_composite32(PIXMAN_OP_IN, visible2_.get(), nullptr, scratch_.get(), x - gLayers[2].regionX,
                             y - gLayers[2].regionY, 0, 0, 0, 0, size_, size_);
    pixman_image_composite32(PIXMAN_OP_OVER, white_, scratch_.get(), overlay_, 0, 0, 0, 0, x, y, size_, size_);
  }

 private:
  int32_t size_;
  bool front_;
  A8Image flake_, scratch_, visible1_, visible2_;
  pixman_image_t* white_;
  pixman_image_t* overlay_;
};

void DrawAll(Blend blend, int32_t slot, const std::vector<Place>& places, PixmanFlakes* pixman) {
  const SnowLayer& layer = gLayers[0];
  const int32_t size = gFlakeImages[slot].width;
  for (const Place& p : places) {
    switch (blend) {
      case Blend::DrawFlake:
        DrawFlake(0, slot, p.x, p.y, size, size, layer.clipLeft, layer.clipTop, layer.clipRight,
                  layer.clipBottom, 256);
        break;
      case Blend::PerByte:
        snowbench::PerByteDrawFlake(0, slot, p.x, p.y, size, size, layer.clipLeft, layer.clipTop,
                                    layer.clipRight, layer.clipBottom, 256);
        break;
      case Blend::Pixman:
        pixman->Draw(p.x, p.y);
        break;
    }
  }
}

void BuildScene(Scene& scene, bool front) {
  for (int32_t slot = 0; slot < 3; ++slot) scene.LoadSoftFlake(slot, kSizes[slot]);
  snowbench::RegionSpec front1 = kFront1, front2 = kFront2;
  front1.mask = snowbench::WavyMask(front1.width, front1.height, 0);
  front2.mask = snowbench::WavyMask(front2.width, front2.height, 5);
  scene.SetRegion(front1);
  scene.SetRegion(front2);
  for (int32_t slot = 0; slot < 3; ++slot) scene.Command({2, 0, slot, 1, 256});
  scene.ClipToScreen(0);
  scene.ShowFirstLayers(front ? 3 : 1);
  scene.Start();
}

// kernel null keeps the one CreateFilter chose.
void BM_Composite(benchmark::State& state, int32_t slot, bool front, Blend blend, FlakeKernel kernel) {
  Scene scene(kWidth, kHeight);
  BuildScene(scene, front);
  if (!scene.Error().empty()) {
    state.SkipWithError(scene.Error().c_str());
    return;
  }
  const FlakeKernel chosen = gFlakeKernel;
  const std::vector<Place> places = Places(kSizes[slot]);
  PixmanFlakes pixman(slot, front);

  // The plain version must give DrawFlake's bytes exactly; pixman rounds
  // its own way, and its largest difference is reported.
  const size_t bytes = static_cast<size_t>(gState->overlayPitch) * gState->height;
  uint8_t* overlay = gState->overlayBits;
  const std::vector<uint8_t> before(overlay, overlay + bytes);
  DrawAll(Blend::DrawFlake, slot, places, nullptr);
  const std::vector<uint8_t> packed(overlay, overlay + bytes);
  std::memcpy(overlay, before.data(), bytes);
  DrawAll(Blend::PerByte, slot, places, nullptr);
  const bool same = std::memcmp(overlay, packed.data(), bytes) == 0;
  std::memcpy(overlay, before.data(), bytes);
  DrawAll(Blend::Pixman, slot, places, &pixman);
  int maxDifference = 0;
  for (size_t i = 0; i < bytes; ++i) maxDifference = std::max(maxDifference, std::abs(overlay[i] - packed[i]));
  std::memcpy(overlay, before.data(), bytes);
  if (packed == before) {
    state.SkipWithError("DrawFlake drew nothing");
    return;
  }
  if (!same) {
    state.SkipWithError("the per-byte blend differs from DrawFlake");
    return;
  }

  // The forced kernel must give the chosen one's bytes as well.
  if (kernel != nullptr) {
    gFlakeKernel = kernel;
    DrawAll(Blend::DrawFlake, slot, places, nullptr);
    const bool kernelSame = std::memcmp(overlay, packed.data(), bytes) == 0;
    std::memcpy(overlay, before.data(), bytes);
    if (!kernelSame) {
      gFlakeKernel = chosen;
      state.SkipWithError("the forced kernel differs from the chosen one");
      return;
    }
  }
  for (int i = 0; i < kFlakeKernelCount; ++i)
    if (kFlakeKernels[i].kernel == gFlakeKernel) state.SetLabel(kFlakeKernels[i].name);
  for (auto _ : state) {
    DrawAll(blend, slot, places, &pixman);
    benchmark::ClobberMemory();
  }
  const int64_t pixels = static_cast<int64_t>(places.size()) * kSizes[slot] * kSizes[slot];
  state.SetItemsProcessed(state.iterations() * pixels);
  // DrawFlake and the per-byte blend agree exactly (checked above).
  state.counters["max_byte_diff"] = blend == Blend::Pixman ? maxDifference : 0;
  gFlakeKernel = chosen;
}

const bool kRegistered = [] {
  struct Entry {
    std::string name;
    Blend blend;
    FlakeKernel kernel;
  };
  std::vector<Entry> entries = {{"DrawFlake", Blend::DrawFlake, nullptr},
                                {"per_byte", Blend::PerByte, nullptr},
                                {"pixman", Blend::Pixman, nullptr}};
  for (int i = 0; i < kFlakeKernelCount; ++i)
    if (FlakeKernelRunsHere(kFlakeKernels[i].kernel))
      entries.push_back({kFlakeKernels[i].name, Blend::DrawFlake, kFlakeKernels[i].kernel});
  for (int32_t slot = 0; slot < 3; ++slot) {
    for (bool front : {false, true}) {
      for (const Entry& e : entries) {
        const std::string size = std::to_string(kSizes[slot]);
        const std::string name = "composite/" + size + "x" + size + "/" +
                                 (front ? "two_masked_front" : "no_front") + "/" + e.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Composite, slot, front, e.blend, e.kernel)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
  return true;
}();

}  // namespace
