/*
 * Turns signals into bytes on a pipe. A stop signal also sets the flag while SIGCHLD only wakes,
 * so after a wake the flag tells the two apart.
 */
#include "tools/quimbo/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "vpc/exit_status.h"

namespace qw {

// A stop signal or a child's end wakes the launcher through this pipe.
int g_wake[2] = {-1, -1};
volatile sig_atomic_t g_stop_signal = 0;

namespace {

void OnSignal(int signal) {
  if (signal != SIGCHLD && g_stop_signal == 0) g_stop_signal = signal;
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t n = write(g_wake[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool WatchSignals() {
  // Made before the handlers that write to it. Non-blocking, so a full pipe cannot hang a handler
  // and DrainWake ends once it is empty.
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

void DrainWake() {
  char bytes[64];
  while (read(g_wake[0], bytes, sizeof bytes) > 0) {
  }
}

int StoppedBySignal() {
  std::fprintf(stderr, "quimbo: stopped by signal %d\n", static_cast<int>(g_stop_signal));
  return vpc::SignalExitCode(g_stop_signal);
}

}  // namespace qw
