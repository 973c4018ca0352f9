// Ending a run on SIGINT, SIGTERM or SIGHUP: the handlers only note the
// signal; the run loops look at it between frames, leave no partial file,
// and the program exits with 128 + the signal's number, as a shell does.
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
