// Every exit status a DOS program of the virtual PC or its launcher ends
// with, in one place, so that the runner, the launcher and the README say
// the same. A program's own exit code (DOS function 4Ch) and the DOS error
// number of a run-time error stop ("Runtime error 5": access denied) are
// passed on as they are; the virtual PC and the launcher keep clear of the
// small numbers those use, except for the launcher's own 1 and 2.
#pragma once

#include <csignal>

namespace vpc {

// The program ran to its orderly end.
inline constexpr int kOrderlyExitCode = 0;

// ---- the virtual PC's own ----------------------------------------------------

// The program restarted the machine through the BIOS.
inline constexpr int kRestartExitCode = 199;
// A headless run waited an hour of virtual time for a key that no VPC_KEYS
// item types: the same status `timeout` gives, for a run that would never end.
inline constexpr int kStuckExitCode = 124;
// A malformed setting or path setting: refused before any machine starts.
inline constexpr int kPcSetupExitCode = 125;
// The user closed the window: a status no signal's 128+N gives, so that a
// launcher can tell a closed window from a part killed by a signal.
inline constexpr int kWindowClosedExitCode = 198;
// A file the run was asked to write (trace, dump, capture, machine state)
// could not be written whole: a full disk, a file that takes no writes.
inline constexpr int kWriteFailedExitCode = 196;
// The runner caught a host exception that neither the program nor the
// virtual PC handles (out of host memory, a library's error): a fault of
// this software, not of the program, told as "internal error: ..." on
// stderr. sysexits' EX_SOFTWARE, clear of every DOS error number.
inline constexpr int kInternalErrorExitCode = 70;

// ---- the launcher's ----------------------------------------------------------

// The show could not start: another show runs in the demo directory, a
// program file is missing or cannot be renamed.
inline constexpr int kCouldNotStartExitCode = 1;
// A command line the tool does not understand.
inline constexpr int kUsageExitCode = 2;
// The show ran but did not play as it should: a part ended with status 0
// on the sound kit's error or for want of MIDAS.CFG. Clear of the DOS error numbers, the
// run-time's 200 and up and the virtual PC's 198 and 199.
inline constexpr int kShowFaultExitCode = 197;
// A part's program could not be executed at all (the shell's convention).
inline constexpr int kCannotExecuteExitCode = 127;

// A process killed by signal N ends, as a shell tells it, with 128 + N; the
// launcher stopped by SIGHUP, SIGINT or SIGTERM ends the same way.
inline constexpr int kSignalExitBase = 128;
constexpr int SignalExitCode(int signal) { return kSignalExitBase + signal; }
// Whether a status is one of 128+N for a signal N (1 to 64).
constexpr bool IsSignalExitCode(int status) {
  return status > kSignalExitBase && status <= kSignalExitBase + 64;
}
inline constexpr int kHangupExitCode = SignalExitCode(SIGHUP);      // 129
inline constexpr int kInterruptExitCode = SignalExitCode(SIGINT);   // 130
inline constexpr int kTerminateExitCode = SignalExitCode(SIGTERM);  // 143

}  // namespace vpc
