#include "tools/quimbo/part_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "tools/quimbo/stop_signals.h"
#include "vpc/host/channel.h"
#include "vpc/host/host_files.h"
#include "vpc/machine.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

// Where a part records its own capture: a folder capture keeps one
// subfolder per part. A video is the launcher's, of the whole show.
std::string PartCapture(const std::string& capture, const char* part) {
  if (capture.empty() || vpc::host::CaptureIsVideoFile(capture)) return {};
  return (fs::path(capture) / part).string();
}

constexpr auto kGraceForAStoppedPart = std::chrono::seconds(3);

// Ends a running part with `signal`, and for good if it lingers.
int StopPart(pid_t pid, int signal) {
  if (kill(-pid, signal) != 0) kill(pid, signal);
  const auto until = std::chrono::steady_clock::now() + kGraceForAStoppedPart;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return status;
    if (std::chrono::steady_clock::now() > until) {
      if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Waits for the part to end, serving its host calls when it runs on the
// launcher's window. A stop signal ends the part first. Every signal
// leaves a byte in the wake pipe, so none slips between a look at the
// flag and the wait.
int AwaitPart(pid_t pid, vpc::host::PartChannel* channel, vpc::host::Host* window) {
  int status = 0;
  for (;;) {
    if (g_stop_signal != 0) return StopPart(pid, g_stop_signal);
    if (channel) {
      if (channel->Serve(*window, g_wake[0]) == vpc::host::PartChannel::Served::kWoken) {
        DrainWake();
        continue;
      }
      channel = nullptr;  // it closed its end: it is ending
    }
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return 0;
    pollfd wake = {g_wake[0], POLLIN, 0};
    poll(&wake, 1, -1);
    DrainWake();
  }
}

// A part killed by a signal ends with 128 + the signal's number, as a
// shell reports it; the show's end says which.
int StatusOf(int wait_status) {
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

}  // namespace

int RunPart(const Part& part, const std::string& option, const std::string& capture,
            qw::ShowHost& host) {
  const std::string program = std::string("./") + part.name + ".exe";
  std::vector<std::string> args = {program, part.code};
  if (!option.empty()) args.push_back(option);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Every part runs on the launcher's host, headless too: the show's
  // video and its progress line are the launcher's.
  auto channel = std::make_unique<vpc::host::PartChannel>();
  std::string why;
  if (!channel->Open(&why)) {
    std::fprintf(stderr, "quimbo: %s\n", why.c_str());
    return 1;
  }
  channel->RunsOn(host);
  // Beside a progress line the part's stderr goes through the launcher,
  // so that a line it writes is never wiped with the progress line.
  int said[2] = {-1, -1};
  if (host.ShowsProgress() && pipe2(said, O_CLOEXEC) != 0) said[0] = said[1] = -1;
  std::fflush(nullptr);
  const pid_t launcher = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("quimbo: fork");
    for (int fd : said) {
      if (fd >= 0) close(fd);
    }
    return 1;
  }
  if (pid == 0) {
    // A launcher killed outright takes its part with it: no show plays on
    // without anyone to end it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != launcher) _exit(128 + SIGTERM);
    // A group of its own: the launcher decides when a signal from the
    // terminal ends the part, so that it can tidy up after it.
    setpgid(0, 0);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) sigaction(s, &plain, nullptr);
    // Outside the terminal's foreground group, a write to the terminal
    // (a complaint on stderr) would stop the part under `stty tostop`,
    // with nobody to resume it; ignored, the write simply goes through.
    signal(SIGTTOU, SIG_IGN);
    if (const std::string own = PartCapture(capture, part.name); !own.empty())
      setenv("VPC_CAPTURE", own.c_str(), 1);
    else
      unsetenv("VPC_CAPTURE");
    setenv(vpc::host::kChannelVariable, channel->Setting().c_str(), 1);
    if (said[1] >= 0) dup2(said[1], STDERR_FILENO);  // dup2 keeps the copy open across exec
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "quimbo: cannot start %s: %s\n", program.c_str(),
                 std::strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);  // both sides, whichever runs first
  channel->CloseProgramEnds();
  std::thread relay;
  if (said[0] >= 0) {
    close(said[1]);
    relay = std::thread([fd = said[0], &host] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        host.Say(buffer, static_cast<size_t>(n));
      }
      close(fd);
    });
  }
  const int wait_status = AwaitPart(pid, channel.get(), &host);
  // The part is gone: the relay reads to the end of what it wrote.
  if (relay.joinable()) relay.join();
  host.ClearProgress();
  return StatusOf(wait_status);
}

// Why a part's end stops the show, or "" when part two may follow.
std::string StopReason(int status) {
  if (status == 0) return "";
  if (status == vpc::kRestartExitCode) return "restarted the machine";
  if (status == vpc::kWindowClosedExitCode) return "was ended by closing its window";
  if (status > 128 && status < 128 + 65)
    return "was killed by signal " + std::to_string(status - 128);
  return "ended with an error";
}

}  // namespace qw
