#include "tests/support/row_copier_support.h"

#include "plugin/processor_features.h"

bool RowCopierRunsHere(RowCopier copier) {
  const ProcessorFeatures f = ProbeProcessorFeatures();
  if (copier == CopyRowsStreaming) return f.mmx && (f.sse || f.amd3DNowExtensions);
  if (copier == CopyRowsMmx) return f.mmx;
  return true;
}
