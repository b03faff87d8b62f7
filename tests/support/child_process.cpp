/*
 * Starts programs for tests from a ChildSpec and collects their exit status, plainly or on a
 * pseudo-terminal whose output is recorded. StartChild builds the argument and environment arrays,
 * forks, and lets the child apply the settings in a fixed order before execve. A checked setup
 * step that fails ends the child with 126 and a failed execve with 127, so callers see these as
 * ordinary statuses. RunOnATerminal uses StartChild too, but does its own waiting, since it must
 * read the terminal meanwhile.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qw::testing {
namespace {

// With only_env set, PATH goes in first and is skipped in the loop, so it appears once; `unset`
// then has no effect.
std::vector<std::string> Environment(const ChildSpec& spec) {
  std::vector<std::string> env;
  if (spec.only_env) {
    const char* path = std::getenv("PATH");
    const auto given = spec.only_env->find("PATH");
    env.push_back("PATH=" + (given != spec.only_env->end() ? given->second
                             : std::string(path ? path : "/usr/bin:/bin")));
    for (const auto& [name, value] : *spec.only_env) {
      if (name != "PATH") env.push_back(name + "=" + value);
    }
    return env;
  }
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Whole names are compared: unsetting HOME leaves HOMEDIR in place.
    if (std::find(spec.unset.begin(), spec.unset.end(), name) == spec.unset.end())
      env.push_back(entry);
  }
  return env;
}

// The pointers lead into the strings of `words`, which must outlive them and stay unchanged. The
// closing null is how execve finds the end.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs in the forked child, so failure leaves by _exit, which does not flush stdio buffers copied
// from the parent.
void Redirect(const std::string& path, int flags, int target) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) _exit(126);
  // open may return the target itself if that descriptor was free; closing it then would undo the
  // redirection.
  if (fd != target) {
    dup2(fd, target);
    close(fd);
  }
}

void TakeTerminal(const ChildSpec& spec) {
  setsid();
  const int fd = open(spec.terminal.c_str(), O_RDWR);  // the controlling terminal now
  if (fd < 0) _exit(126);
  termios modes{};
  tcgetattr(fd, &modes);
  if (spec.tostop) modes.c_lflag |= TOSTOP;
  tcsetattr(fd, TCSANOW, &modes);
  for (int standard = 0; standard < 3; ++standard) dup2(fd, standard);
  if (fd > 2) close(fd);
}

}  // namespace

pid_t StartChild(const ChildSpec& spec) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> words = {spec.program};
  words.insert(words.end(), spec.args.begin(), spec.args.end());
  std::vector<std::string> env = Environment(spec);
  std::vector<char*> argv = Pointers(words);
  std::vector<char*> envp = Pointers(env);
  const pid_t pid = fork();
  if (pid != 0) {
    // Parent and child both set the group, so it exists whichever of them runs first.
    if (pid > 0 && spec.own_group) setpgid(pid, pid);
    return pid;
  }
  if (spec.own_group) setpgid(0, 0);
  if (!spec.terminal.empty()) TakeTerminal(spec);
  if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(126);
  if (spec.terminal.empty()) {
    if (!spec.stdin_path.empty()) Redirect(spec.stdin_path, O_RDONLY, 0);
    if (!spec.stdout_path.empty()) Redirect(spec.stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 1);
    if (!spec.stderr_path.empty()) Redirect(spec.stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 2);
  }
  // Comes after the redirections, so a descriptor named here ends up closed even if it was just
  // redirected.
  for (const int fd : spec.closed) close(fd);
  if (spec.file_size_limit) {
    const rlimit limit = {*spec.file_size_limit, *spec.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    // An ignored signal stays ignored across execve, so the default is restored here.
    signal(SIGXFSZ, SIG_DFL);
  }
  // Groups change before the user id, because a process that has given up root may no longer
  // change them.
  if (spec.gid && (setgroups(0, nullptr) != 0 || setresgid(*spec.gid, *spec.gid, *spec.gid) != 0))
    _exit(126);
  if (spec.uid && setresuid(*spec.uid, *spec.uid, *spec.uid) != 0) _exit(126);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

int WaitForChild(pid_t pid) {
  int status = 0;
  // A failed StartChild passes through here as -1. A child killed by signal 9 gives 128 + 9 = 137.
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunChild(const ChildSpec& spec) { return WaitForChild(StartChild(spec)); }

TerminalRun RunOnATerminal(ChildSpec spec, int columns, int seconds) {
  TerminalRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  // The size is set before the child starts, so the program finds it from its first look.
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  ioctl(master, TIOCSWINSZ, &size);
  spec.terminal = ptsname(master);
  const pid_t pid = StartChild(spec);
  // The terminal is read all along, so that no writer waits on a full one.
  // Once every writer closed it, reads fail at once: then only the end is
  // awaited.
  int status = 0;
  bool ended = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (pid > 0 && !ended && std::chrono::steady_clock::now() < give_up) {
    pollfd out = {master, POLLIN, 0};
    ssize_t n = 0;
    // The 100 ms limit lets a silent child's end and the deadline still be noticed.
    if (poll(&out, 1, 100) > 0) {
      char bytes[4096];
      n = read(master, bytes, sizeof bytes);
      if (n > 0) run.screen.append(bytes, static_cast<size_t>(n));
    }
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended && n < 0) usleep(10000);
  }
  // The grandchildren are looked up while the child lives; once it is gone they get another parent
  // and ChildrenOf(pid) would miss them. run.status stays -1.
  if (pid > 0 && !ended) {
    // A stopped child takes no signal but SIGKILL.
    for (const pid_t grandchild : ChildrenOf(pid)) kill(grandchild, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (pid > 0) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Collects what was written between the last read and the end, without waiting for more.
  for (;;) {
    pollfd out = {master, POLLIN, 0};
    char bytes[4096];
    if (poll(&out, 1, 0) <= 0) break;
    const ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) break;
    run.screen.append(bytes, static_cast<size_t>(n));
  }
  close(master);
  return run;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  namespace fs = std::filesystem;
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end during the scan; its text is then empty, holds no ')' and is skipped.
    std::ifstream in(entry.path() / "stat");
    std::stringstream text;
    text << in.rdbuf();
    const std::string stat = text.str();
    // The program name stands in parentheses and may itself hold spaces or ')', so parsing starts
    // after the last one: "12 (a) b) S 7" gives state S and parent 7.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      children.push_back(std::stoi(name));
  }
  return children;
}

}  // namespace qw::testing
