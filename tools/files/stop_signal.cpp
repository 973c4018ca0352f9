/*
 * Records the latest stop signal in one flag, which the handler sets and StopSignal reads.
 */
#include "tools/files/stop_signal.h"

#include <csignal>
#include <initializer_list>

namespace tool_files {

namespace {

// volatile sig_atomic_t lets a handler store it in one piece.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void NoteStopSignal(int signal) { gStopSignal = signal; }

}  // namespace

void InstallStopSignalHandlers() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, NoteStopSignal);
}

int StopSignal() { return gStopSignal; }

}  // namespace tool_files
