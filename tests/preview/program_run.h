// Running the snow-preview program in a shell, as a user does, and the
// virtual X display that its live window runs under.
#ifndef SNOW_TESTS_PREVIEW_PROGRAM_RUN_H
#define SNOW_TESTS_PREVIEW_PROGRAM_RUN_H

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "preview/preview_test_support.h"

namespace preview_test {

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline ProgramRun RunProgram(const std::string& arguments, const ScratchFolder& scratch, const std::string& prefix = "") {
  const std::string log = scratch.File("program.log");
  const std::string command = "(" + prefix + Quote(kPreviewProgram) + " " + arguments + ") >" + Quote(log) + " 2>&1";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadBytes(log);
  return run;
}

inline bool HaveXvfbRun() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// The live window runs under a virtual X display. In sanitizer builds leak
// checks are off for these runs only: SDL, X and D-Bus keep blocks for the
// life of the process in libraries that SDL unloads before the check can
// name them. screen is the virtual display's size, WIDTHxHEIGHTxDEPTH.
inline std::string LiveRunPrefix(const std::string& screen = "1280x1024x24") {
  return "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" timeout 120 xvfb-run -a -n $(( $$ % 500 + 100 )) -s '-screen 0 " +
         screen + "' ";
}

}  // namespace preview_test

#endif
