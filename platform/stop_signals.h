#pragma once
// The signals that end the program (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT): each is
// noted and written into a pipe, so that whatever the program is waiting for
// (a key, a print command) it wakes and ends at once.

#include <sys/types.h>

namespace ts {

// Installs the handlers and the pipe (close-on-exec, like every descriptor of
// the program, so no child inherits it). Safe to call more than once.
void InstallStopSignals();
// The read end of the pipe, for a poll; -1 before InstallStopSignals.
int StopSignalFd();
// What ending means: give the terminal back, then exit. It does not return.
using StopAction = void (*)(int signal);
void SetStopAction(StopAction action);
// The process group of a command the program has started and waits for
// (0 for none): a stop signal ends it too, wherever the program notices the
// signal.
void SetStopGroup(pid_t group);
// Runs the stop action when a stop signal has come; otherwise returns. A
// command's group named by SetStopGroup is sent SIGTERM first, and the
// temporary files being written (platform/file_beside.h) are removed.
void StopIfSignalled();

}  // namespace ts
