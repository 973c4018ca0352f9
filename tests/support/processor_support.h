// Which row copiers and compositing kernels this processor can run, for
// the tests and benchmarks that try every variant. The module never asks:
// it runs the ones it chose at creation.
#ifndef SNOW_TESTS_SUPPORT_PROCESSOR_SUPPORT_H
#define SNOW_TESTS_SUPPORT_PROCESSOR_SUPPORT_H

#include "render/flake_kernels.h"
#include "render/row_copiers.h"

// Whether a variant's instructions can run on this processor at all, by the
// processor probe (which a test may fake through the platform's hooks).
bool RowCopierRunsHere(RowCopier copier);
bool FlakeKernelRunsHere(FlakeKernel kernel);

#endif
