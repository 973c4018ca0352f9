#ifndef SNOW_PLUGIN_MMX_STATE_H
#define SNOW_PLUGIN_MMX_STATE_H

// Hands the MMX registers back to floating-point code after vector row
// copies: FEMMS with AMD's extensions, EMMS with MMX or streaming stores,
// nothing otherwise.
void EndMmx();

#endif
