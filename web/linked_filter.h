// The filter linked into the program, as a module whose exports the engine's
// loader looks up by name (vengine::FilterModule::UseLinkedFilter): the four
// the engine calls and the native module's own (the driven clock, the flake
// counts, frames without drawing, checkpoints of the filter's state), so that a player runs it as it runs
// revi.vov loaded from a file.
#ifndef SNOW_WEB_LINKED_FILTER_H
#define SNOW_WEB_LINKED_FILTER_H

namespace snow_web {

// The export of that name, or null.
void (*LinkedFilterExport(const char* name))();

}  // namespace snow_web

#endif
