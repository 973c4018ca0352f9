// The compositing kernels: the scalar reference and the vector kernels, one
// of which CreateFilter puts in gFlakeKernel.
//
// A vector kernel gives the scalar kernel's bytes exactly, but only for
// opacities 0 to 257 and region opacities 0 to 256, where every faded alpha
// stays within 0..255 and every product fits 16 bits; DrawFlake hands
// every other flake to the scalar kernel.
#ifndef SNOW_RENDER_FLAKE_KERNELS_H
#define SNOW_RENDER_FLAKE_KERNELS_H

#include <cstdint>

#include "plugin/processor_features.h"
#include "render/flake_rows.h"

constexpr int32_t kVectorKernelMaxOpacity = 257;
constexpr int32_t kVectorKernelMaxRegionOpacity = 256;

// The vector kernels are x86 code; a build for another processor (the web
// page's WebAssembly) has the scalar kernel only.
#if defined(__i386__) || defined(__x86_64__)
#define SNOW_HAVE_X86_KERNELS 1
#else
#define SNOW_HAVE_X86_KERNELS 0
#endif

// The loop of DrawFlake, one pixel at a time, exact for any input.
void DrawFlakeRowsScalar(const FlakeRows& rows);
// Eight pixels a step in XMM registers (render/flake_kernel_sse2.cpp).
void DrawFlakeRowsSse2(const FlakeRows& rows);
// The same with PSHUFB to spread each alpha over its pixel's bytes
// (render/flake_kernel_ssse3.cpp).
void DrawFlakeRowsSsse3(const FlakeRows& rows);
// The SSSE3 kernel's steps, and sixteen pixels a step in YMM registers on
// rows drawn without the map (render/flake_kernel_avx2.cpp).
void DrawFlakeRowsAvx2(const FlakeRows& rows);

struct FlakeKernelEntry {
  const char* name;
  FlakeKernel kernel;
  bool (*runs)(const ProcessorFeatures& features);
};

// Best first; the last, the scalar kernel, runs everywhere.
extern const FlakeKernelEntry kFlakeKernels[];
extern const int kFlakeKernelCount;

// The kernel DrawFlake uses for flakes in the vector kernels' range.
extern FlakeKernel gFlakeKernel;

// The first kernel of the table that the features allow.
FlakeKernel ChooseFlakeKernel(const ProcessorFeatures& features);

#endif
