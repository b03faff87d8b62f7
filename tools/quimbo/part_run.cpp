#include "tools/quimbo/part_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "tools/quimbo/stop_signals.h"
#include "vpc/exit_status.h"
#include "vpc/host/channel.h"
#include "vpc/host/host_files.h"
#include "vpc/host/recorder.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

// ---- what the part is started with -----------------------------------------

// The command line as exec takes it: the program by its path in the
// current folder, then the step's parameters.
struct Argv {
  std::vector<std::string> words;
  std::vector<char*> pointers;

  explicit Argv(const engine::Step& step) {
    words.push_back("./" + step.program);
    words.insert(words.end(), step.args.begin(), step.args.end());
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
  }
  const char* program() const { return words.front().c_str(); }
};

// Where a part records its own capture: a folder capture keeps one
// subfolder per part. A video is the launcher's, of the whole show.
std::string PartCapture(const std::string& capture, const char* part) {
  if (capture.empty() || vpc::host::CaptureIsVideoFile(capture)) return {};
  vpc::host::CaptureForm form = vpc::host::CaptureForm::kFolder;
  if (vpc::host::CaptureFormOf(capture, &form) && form == vpc::host::CaptureForm::kWav) {
    // The sound alone: one file a part beside the name given, show-qwpart1.wav.
    const fs::path path(capture);
    return (path.parent_path() / (path.stem().string() + "-" + part + ".wav")).string();
  }
  return (fs::path(capture) / part).string();
}

// ---- the part's stderr beside a progress line -------------------------------

// Beside a progress line the part's stderr goes through the launcher, so
// that a line it writes is never wiped with the progress line.
class StderrRelay {
 public:
  // A pipe for the part's stderr when `host` shows progress; otherwise
  // (or when no pipe can be made) the part writes to stderr itself.
  explicit StderrRelay(qw::ShowHost& host) : host_(host) {
    if (host.ShowsProgress() && pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~StderrRelay() {
    Finish();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  // In the child: its stderr becomes the pipe (dup2 keeps the copy open
  // across exec).
  void Redirect() const {
    if (fds_[1] >= 0) dup2(fds_[1], STDERR_FILENO);
  }
  // In the launcher: relays what comes until the part's end closes it.
  void Start() {
    if (fds_[0] < 0) return;
    close(fds_[1]);
    fds_[1] = -1;
    const int fd = std::exchange(fds_[0], -1);
    thread_ = std::thread([fd, this] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        host_.Say(buffer, static_cast<size_t>(n));
      }
      close(fd);
    });
  }
  // The part is gone: reads to the end of what it wrote.
  void Finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  qw::ShowHost& host_;
  int fds_[2] = {-1, -1};
  std::thread thread_;
};

// ---- the child's side ----------------------------------------------------------

// A launcher killed outright takes its part with it: no show plays on
// without anyone to end it.
void DieWithLauncher(pid_t launcher) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != launcher) _exit(vpc::kTerminateExitCode);
}

// The signals the launcher handles. They stay blocked from before the
// fork until the child has put their handlers back to the default: one
// that comes meanwhile waits, and then ends the child as it would end the
// part, never to be caught by the launcher's handler in the child (which
// would note it in a copy of the launcher nobody reads, and let the part
// start regardless).
class LaunchersSignalsHeld {
 public:
  LaunchersSignalsHeld() {
    sigemptyset(&held_);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&held_, s);
    pthread_sigmask(SIG_BLOCK, &held_, &before_);
  }
  ~LaunchersSignalsHeld() { Release(); }
  void Release() {
    if (released_) return;
    released_ = true;
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  sigset_t held_, before_;
  bool released_ = false;
};

// A group of its own: the launcher decides when a signal from the
// terminal ends the part, so that it can tidy up after it.
void LeaveTheLaunchersSignals(LaunchersSignalsHeld& held) {
  setpgid(0, 0);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) sigaction(s, &plain, nullptr);
  // Outside the terminal's foreground group, a write to the terminal (a
  // complaint on stderr) would stop the part under `stty tostop`, with
  // nobody to resume it; ignored, the write simply goes through.
  signal(SIGTTOU, SIG_IGN);
  held.Release();
}

// The part's settings: its own capture, where it starts, and the channel
// to the launcher.
void SetPartEnvironment(const std::string& capture, const char* part,
                        std::optional<uint64_t> seek_ns, const vpc::host::PartChannel& channel) {
  if (seek_ns) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%" PRIu64 ".%09" PRIu64, *seek_ns / 1000000000,
                  *seek_ns % 1000000000);
    setenv("VPC_SEEK", seconds, 1);
  } else {
    unsetenv("VPC_SEEK");
  }
  if (const std::string own = PartCapture(capture, part); !own.empty())
    setenv("VPC_CAPTURE", own.c_str(), 1);
  else
    unsetenv("VPC_CAPTURE");
  setenv(vpc::host::kChannelVariable, channel.Setting().c_str(), 1);
}

[[noreturn]] void Exec(Argv& argv) {
  execv(argv.program(), argv.pointers.data());
  std::fprintf(stderr, "quimbo: cannot start %s: %s\n", argv.program(), std::strerror(errno));
  _exit(vpc::kCannotExecuteExitCode);
}

// ---- the launcher's side -----------------------------------------------------

constexpr auto kGraceForAStoppedPart = std::chrono::seconds(3);

// Ends a running part with `signal`, and for good if it lingers. What it
// still sends on its way out (it ends at its frame's end) is taken as
// ever: a recording of the show goes on to where the part stopped, and
// the part is never left waiting for an answer.
int StopPart(pid_t pid, int signal, vpc::host::PartChannel* channel, qw::ShowHost& host) {
  if (kill(-pid, signal) != 0) kill(pid, signal);
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + kGraceForAStoppedPart;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return status;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return status;
    }
    // Its end comes as SIGCHLD, through the wake pipe.
    if (channel) {
      if (channel->Serve(host, g_wake[0], static_cast<int>(left)) ==
          vpc::host::PartChannel::Served::kProgramEnded)
        channel = nullptr;
    } else {
      pollfd wake = {g_wake[0], POLLIN, 0};
      poll(&wake, 1, static_cast<int>(left));
    }
    DrainWake();
  }
}

// Waits for the part to end, serving its host calls when it runs on the
// launcher's window. A stop signal ends the part first. Every signal
// leaves a byte in the wake pipe, so none slips between a look at the
// flag and the wait. A show key ends the part too: the show starts again
// from where the key says.
int AwaitPart(pid_t pid, vpc::host::PartChannel* channel, qw::ShowHost* window) {
  int status = 0;
  for (;;) {
    if (g_stop_signal != 0) return StopPart(pid, g_stop_signal, channel, *window);
    if (window->ShowKeyWaiting() || window->CaptureStopsTheShow())
      return StopPart(pid, SIGTERM, channel, *window);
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
  if (WIFSIGNALED(wait_status)) return vpc::SignalExitCode(WTERMSIG(wait_status));
  return WEXITSTATUS(wait_status);
}

}  // namespace

int RunPart(const engine::Step& step, const std::string& capture, qw::ShowHost& host,
            std::vector<std::string>* reports) {
  Argv argv(step);
  // Every part runs on the launcher's host, headless too: the show's
  // video and its progress line are the launcher's.
  vpc::host::PartChannel channel;
  std::string why;
  if (!channel.Open(&why)) {
    std::fprintf(stderr, "quimbo: %s\n", why.c_str());
    return vpc::kCouldNotStartExitCode;
  }
  channel.RunsOn(host);
  StderrRelay relay(host);

  std::fflush(nullptr);
  const pid_t launcher = getpid();
  LaunchersSignalsHeld held;
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("quimbo: fork");
    return vpc::kCouldNotStartExitCode;
  }
  if (pid == 0) {
    DieWithLauncher(launcher);
    LeaveTheLaunchersSignals(held);
    SetPartEnvironment(capture, step.part->name, step.seek_ns, channel);
    relay.Redirect();
    Exec(argv);
  }

  setpgid(pid, pid);  // both sides, whichever runs first
  // What came meanwhile is handled now, and AwaitPart sees it first.
  held.Release();
  channel.CloseProgramEnds();
  relay.Start();
  const int wait_status = AwaitPart(pid, &channel, &host);
  relay.Finish();
  host.ClearProgress();
  *reports = channel.reports();
  return StatusOf(wait_status);
}

}  // namespace qw
