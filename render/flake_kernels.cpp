#include "render/flake_kernels.h"

namespace {

bool Always(const ProcessorFeatures&) { return true; }
#if SNOW_HAVE_X86_KERNELS
bool HasSse2(const ProcessorFeatures& f) { return f.sse2; }
bool HasSsse3(const ProcessorFeatures& f) { return f.ssse3; }
bool HasAvx2(const ProcessorFeatures& f) { return f.avx2; }
#endif

}  // namespace

const FlakeKernelEntry kFlakeKernels[] = {
#if SNOW_HAVE_X86_KERNELS
    {"Avx2", DrawFlakeRowsAvx2, HasAvx2},
    {"Ssse3", DrawFlakeRowsSsse3, HasSsse3},
    {"Sse2", DrawFlakeRowsSse2, HasSse2},
#endif
    {"scalar", DrawFlakeRowsScalar, Always},
};
const int kFlakeKernelCount = sizeof kFlakeKernels / sizeof kFlakeKernels[0];

FlakeKernel gFlakeKernel = DrawFlakeRowsScalar;

FlakeKernel ChooseFlakeKernel(const ProcessorFeatures& features) {
  for (const FlakeKernelEntry& entry : kFlakeKernels)
    if (entry.runs(features)) return entry.kernel;
  return DrawFlakeRowsScalar;
}
