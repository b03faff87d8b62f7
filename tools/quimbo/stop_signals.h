// The signals that stop the show (SIGINT, SIGTERM, SIGHUP) and a child's
// end (SIGCHLD): each is noted and wakes the launcher through a pipe, so
// that none slips between a look at the flag and a wait.
#pragma once

#include <signal.h>

namespace qw {

// The wake pipe: its read end, g_wake[0], becomes readable on each signal.
extern int g_wake[2];
// The first stop signal that came, or 0.
extern volatile sig_atomic_t g_stop_signal;

// Installs the handlers and makes the pipe; SIGPIPE is ignored. False
// when the pipe cannot be made.
bool WatchSignals();
// Empties the wake pipe.
void DrainWake();
// Says that quimbo was stopped by the signal; its exit status, 128 + N.
int StoppedBySignal();

}  // namespace qw
