/*
 * Notes the first stop signal in a process-wide flag for the program to poll, so that it can
 * finish its work before EndAsCaught ends it. The saved actions are shared too: a second object
 * alive at once would clear the first one's g_taken marks, and the catcher would stay installed.
 */
#include "vpc/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include "vpc/exit_status.h"

namespace vpc {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kStopSignals / sizeof kStopSignals[0];

volatile sig_atomic_t g_caught = 0;
struct sigaction g_before[kCount];
bool g_taken[kCount];

void OnStopSignal(int signal) {
  if (g_caught == 0) g_caught = signal;
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction catcher {};
  catcher.sa_handler = OnStopSignal;
  sigemptyset(&catcher.sa_mask);
  catcher.sa_flags = 0;  // no SA_RESTART: a wait ends at the signal
  for (int i = 0; i < kCount; ++i) {
    g_taken[i] = false;
    if (sigaction(kStopSignals[i], nullptr, &g_before[i]) != 0) continue;
    // SA_SIGINFO is tested first because sa_handler holds the handler only without it.
    if ((g_before[i].sa_flags & SA_SIGINFO) || g_before[i].sa_handler != SIG_DFL) continue;
    g_taken[i] = sigaction(kStopSignals[i], &catcher, nullptr) == 0;
  }
}

StopSignals::~StopSignals() {
  for (int i = 0; i < kCount; ++i) {
    if (g_taken[i]) sigaction(kStopSignals[i], &g_before[i], nullptr);
    g_taken[i] = false;
  }
}

int StopSignals::Caught() { return g_caught; }

// Call only once Caught() is nonzero.
void StopSignals::EndAsCaught() {
  const int signal = g_caught;
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  // While blocked, the raised signal would stay pending and raise would return.
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(signal);
  _exit(SignalExitCode(signal));  // not reached: the default action of each ends the process
}

}  // namespace vpc
