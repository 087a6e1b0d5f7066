// SIGTERM and SIGINT as a request to end the run.  The handlers only set a flag
// and write one byte into a pipe, the two things a signal handler may safely do;
// the main loop polls the flag (or waits on the pipe) and ends the run the normal
// way, so that everything is shut down and nothing is left half-written.
#pragma once

namespace kanvo {

// Installs the handlers for SIGTERM and SIGINT (once; later calls do nothing).
// Returns false when they could not be installed.
bool InstallQuitSignalHandlers() noexcept;

// Whether SIGTERM or SIGINT arrived since the handlers were installed.
bool QuitSignalled() noexcept;

// The read end of the pipe the handlers write to (non-blocking; -1 before the
// handlers are installed), for loops that wait on file descriptors.
int QuitSignalFd() noexcept;

// Gives SIGTERM and SIGINT their default action (ending the process) again, for
// the time after a run where nothing is left to finish, such as a blocking error
// message: a host must always be able to end the process.
void RestoreDefaultQuitSignals() noexcept;

// Sets the flag as a signal would (tests, and the loops' own use).
void RaiseQuitSignal() noexcept;

}  // namespace kanvo
