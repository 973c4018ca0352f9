// Which row copiers this processor can run, for the tests and benchmarks
// that try every variant. The module never asks: it runs the one it chose.
#ifndef SNOW_TESTS_SUPPORT_ROW_COPIER_SUPPORT_H
#define SNOW_TESTS_SUPPORT_ROW_COPIER_SUPPORT_H

#include "render/row_copiers.h"

// Whether a variant's instructions can run on this processor at all, by the
// processor probe (which a test may fake through the platform's hooks).
bool RowCopierRunsHere(RowCopier copier);

#endif
