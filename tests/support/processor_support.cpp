#include "tests/support/processor_support.h"

#include "plugin/processor_features.h"

bool RowCopierRunsHere(RowCopier copier) {
  const ProcessorFeatures f = ProbeProcessorFeatures();
  if (copier == CopyRowsStreaming) return f.mmx && (f.sse || f.amd3DNowExtensions);
  if (copier == CopyRowsMmx) return f.mmx;
  if (copier == CopyRowsSse2) return f.sse2;
  return true;
}

bool FlakeKernelRunsHere(FlakeKernel kernel) {
  const ProcessorFeatures features = ProbeProcessorFeatures();
  for (int i = 0; i < kFlakeKernelCount; ++i)
    if (kFlakeKernels[i].kernel == kernel) return kFlakeKernels[i].runs(features);
  return false;
}
