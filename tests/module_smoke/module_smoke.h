// The smoke scenario for a filter module that was loaded by file name: the
// emulated engine hands the module its services and checks the result codes
// and the engine calls that creation, bad commands and deletion give.
//
// The same scenario runs from the Win32 host program (LoadLibraryA under
// wine) and from the native host (dlopen), so that both builds of revi.vov
// are driven through the pinned interface by an engine compiled separately
// from the module.
#ifndef SNOW_TESTS_MODULE_SMOKE_H
#define SNOW_TESTS_MODULE_SMOKE_H

#include <cstdio>

#include "engine/module_loader.h"

namespace modulesmoke {

// Resolves an export by name; null when the module lacks it.
using ExportLookup = void* (*)(void* module, const char* name);

// Fills exports through lookup; reports every missing name to out and
// returns false if any is missing.
bool ResolveExports(void* module, ExportLookup lookup, vengine::FilterExports* exports,
                    std::FILE* out);

// Runs the scenario, writes one line per check to out, and returns true when
// every check passed. exports must all be set.
bool RunModuleSmoke(const vengine::FilterExports& exports, std::FILE* out);

}  // namespace modulesmoke

#endif
