#include "plugin/processor_table.h"

void SetProbedFlags(FilterState* state, const ProcessorFeatures& features) {
  const bool mmx = features.mmx;
  state->hasMmx = mmx ? 1 : 0;
  state->hasAmdExtensions = (mmx && features.amd3DNowExtensions && features.amd3DNow) ? 1 : 0;
  state->hasStreamingStores = (mmx && (features.sse || features.amd3DNowExtensions)) ? 1 : 0;
}

ProcessorTable ChooseProcessorTable(const FilterState& state, const ProcessorFeatures& features) {
  const RowCopier copier = ChooseRowCopier(state);
  return ProcessorTable{copier, CachedRowCopierOf(copier, features.sse2), ChooseMmxRelease(state), ChooseFlakeKernel(features)};
}

void InstallProcessorTable(const ProcessorTable& table) {
  gRowCopier = table.copier;
  gCachedRowCopier = table.cachedCopier;
  gMmxRelease = table.mmxRelease;
  gFlakeKernel = table.flakeKernel;
}
