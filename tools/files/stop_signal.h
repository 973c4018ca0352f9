// Ending a run on SIGINT, SIGTERM, SIGHUP or SIGPIPE: the handlers only
// note the signal; the run loops look at it between frames, leave no
// partial file, and the program exits with 128 + the signal's number, as a
// shell does. SIGPIPE (a reader of the output, `| head -1`, has gone) is
// one of them so that it ends a run as the others do, not at once in the
// middle of a write: the write that met it fails with EPIPE instead, and
// the message of the stop goes where it still can (the other stream).
#ifndef SNOW_TOOL_FILES_STOP_SIGNAL_H
#define SNOW_TOOL_FILES_STOP_SIGNAL_H

namespace tool_files {

void InstallStopSignalHandlers();
// The signal that asked the run to stop, or 0.
int StopSignal();
// The exit code for a run ended by that signal.
inline int ExitCodeForSignal(int signal) { return 128 + signal; }

}  // namespace tool_files

#endif
