#ifndef SNOW_PLUGIN_MMX_STATE_H
#define SNOW_PLUGIN_MMX_STATE_H

struct FilterState;

// How the MMX registers go back to floating-point code after vector row
// copies: FEMMS with AMD's extensions, EMMS with MMX or streaming stores,
// nothing otherwise.
enum class MmxRelease { None, Emms, Femms };
MmxRelease ChooseMmxRelease(const FilterState& state);

// The release that CreateFilter chose from the probed flags.
extern MmxRelease gMmxRelease;

// Executes gMmxRelease.
void EndMmx();

#endif
