// Running out of memory ends a tool with a message and an exit code of its
// own, never an abort: under an address-space limit (ulimit -v) or on a
// machine without room, a large scene or image throws std::bad_alloc from
// wherever it asks for more. The stack unwinds first, so the temporary
// files of an unfinished write are removed as on any failure.
#ifndef SNOW_TOOL_FILES_OUT_OF_MEMORY_H
#define SNOW_TOOL_FILES_OUT_OF_MEMORY_H

#include <functional>

namespace tool_files {

// run's exit code; when it runs out of memory, "TOOL: out of memory ..." on
// stderr and exitCode.
int RunOrReportOutOfMemory(const char* tool, int exitCode, const std::function<int()>& run);

}  // namespace tool_files

#endif
