#include "plugin/processor_table.h"

void SetProbedFlags(FilterState* state, const ProcessorFeatures& features) {
  const bool mmx = features.mmx;
  state->hasMmx = mmx ? 1 : 0;
  state->hasAmdExtensions = (mmx && features.amd3DNowExtensions && features.amd3DNow) ? 1 : 0;
  state->hasStreamingStores = (mmx && (features.sse || features.amd3DNowExtensions)) ? 1 : 0;
}

ProcessorTable ChooseProcessorTable(const FilterState& state, const ProcessorFeatures& features) {
  return ProcessorTable{ChooseRowCopier(state), ChooseMmxRelease(state), ChooseFlakeKernel(features)};
}

void InstallProcessorTable(const ProcessorTable& table) {
  gRowCopier = table.copier;
  gMmxRelease = table.mmxRelease;
  gFlakeKernel = table.flakeKernel;
}
