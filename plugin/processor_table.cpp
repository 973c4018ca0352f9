#include "plugin/processor_table.h"

void SetProbedFlags(FilterState* state, const ProcessorFeatures& features) {
  state->hasMmx = features.mmx ? 1 : 0;
  state->hasAmdExtensions = features.amd3DNowExtensions ? 1 : 0;
  state->hasStreamingStores = (features.sse || features.amd3DNowExtensions) ? 1 : 0;
}

ProcessorTable ChooseProcessorTable(const FilterState& state, const ProcessorFeatures& features) {
  return ProcessorTable{ChooseRowCopier(state), ChooseMmxRelease(state), ChooseFlakeKernel(features)};
}

void InstallProcessorTable(const ProcessorTable& table) {
  gRowCopier = table.copier;
  gMmxRelease = table.mmxRelease;
  gFlakeKernel = table.flakeKernel;
}
