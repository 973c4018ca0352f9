#include "render/flake_kernels.h"

namespace {

bool Always(const ProcessorFeatures&) { return true; }

}  // namespace

const FlakeKernelEntry kFlakeKernels[] = {
    {"scalar", DrawFlakeRowsScalar, Always},
};
const int kFlakeKernelCount = sizeof kFlakeKernels / sizeof kFlakeKernels[0];

FlakeKernel gFlakeKernel = DrawFlakeRowsScalar;

FlakeKernel ChooseFlakeKernel(const ProcessorFeatures& features) {
  for (const FlakeKernelEntry& entry : kFlakeKernels)
    if (entry.runs(features)) return entry.kernel;
  return DrawFlakeRowsScalar;
}

bool FlakeKernelRunsHere(FlakeKernel kernel) {
  const ProcessorFeatures features = ProbeProcessorFeatures();
  for (const FlakeKernelEntry& entry : kFlakeKernels)
    if (entry.kernel == kernel) return entry.runs(features);
  return false;
}
