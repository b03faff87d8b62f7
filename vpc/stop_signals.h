// SIGINT, SIGTERM and SIGHUP end a program of the virtual PC at the end of
// the frame it is in, not in the middle of it: what the run records (the
// trace, a capture) is written out first, and only then does the process
// end as the signal says, so that a stopped run keeps all it did.
#pragma once

namespace vpc {

// Catches the three while it lives, each unless the process already
// handles or ignores it: a launcher running a program inside itself keeps
// its own handlers, and a hang-up ignored under nohup stays ignored.
// Blocking calls are not restarted after a caught signal.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first of them that came, or 0.
  static int Caught();
  // Ends the process by the signal that came, as if it had not been
  // caught: whoever waits for it sees it killed by that signal.
  [[noreturn]] static void EndAsCaught();
};

}  // namespace vpc
