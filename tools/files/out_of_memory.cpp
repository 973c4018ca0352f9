#include "tools/files/out_of_memory.h"

#include <cstdio>
#include <new>

namespace tool_files {

int RunOrReportOutOfMemory(const char* tool, int exitCode, const std::function<int()>& run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    // No std::string here: the memory may still be short.
    std::fputs(tool, stderr);
    std::fputs(": out of memory: the system refused the memory this run needs (a limit set by ulimit -v, or too "
               "little free memory); nothing more was written\n",
               stderr);
    return exitCode;
  }
}

}  // namespace tool_files
