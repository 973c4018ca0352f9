// The routines chosen by the processor, all in one place: CreateFilter
// probes once and installs the two row copiers (the whole-screen copies'
// and the cached one of the restores and refreshes), the MMX release of
// EndMmx and the compositing kernel together. Tests and benchmarks force
// any variant by installing a table of their own, or by setting one of the
// globals.
#ifndef SNOW_PLUGIN_PROCESSOR_TABLE_H
#define SNOW_PLUGIN_PROCESSOR_TABLE_H

#include "plugin/filter_state.h"
#include "plugin/mmx_state.h"
#include "plugin/processor_features.h"
#include "render/flake_kernels.h"
#include "render/row_copiers.h"

struct ProcessorTable {
  RowCopier copier;         // -> gRowCopier
  RowCopier cachedCopier;   // -> gCachedRowCopier
  MmxRelease mmxRelease;    // -> gMmxRelease
  FlakeKernel flakeKernel;  // -> gFlakeKernel
};

// The state's hasMmx, hasStreamingStores and hasAmdExtensions from the
// features. Every routine these flags choose uses the MMX registers (the
// two 8-byte copiers, EMMS, FEMMS), so each needs the MMX bit: streaming
// stores with SSE or AMD's extensions to 3DNow!, the AMD flag (FEMMS) with
// those extensions and 3DNow! itself.
void SetProbedFlags(FilterState* state, const ProcessorFeatures& features);

// The copiers and the release from the state's probed flags, the kernel
// from the features.
ProcessorTable ChooseProcessorTable(const FilterState& state, const ProcessorFeatures& features);

void InstallProcessorTable(const ProcessorTable& table);

#endif
