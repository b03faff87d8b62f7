// quimbo: the demo's launcher. It gives the two part programs their ".exe"
// names, starts part one and then part two with their access codes and the
// user's option, on one virtual PC whose state passes from one to the next.
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "access_codes.h"
#include "project_version.h"
#include "vpc/bios.h"
#include "vpc/machine.h"
#include "vpc/program.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "Usage: quimbo [--part=2] [OPTION]\n"
    "\n"
    "Plays The Quimblewortian: part one, then part two, in a window with\n"
    "sound (headless when no display can be opened). Run it from anywhere:\n"
    "it works in the folder that holds it, the demo directory.\n"
    "\n"
    "  OPTION      handed to both parts as their second parameter\n"
    "  --part=2    run part two alone\n"
    "  --help      this text\n"
    "  --version   the version of the demo\n"
    "\n"
    "Settings of the virtual PC (environment):\n"
    "  VPC_DISPLAY=window|headless   default: window, headless without a display\n"
    "  VPC_KEYS='SECONDS:KEY[,KEY...] ...'  keys typed at virtual times; KEY is\n"
    "              Esc, Enter, Up, Down, Left, Right, Space, Tab, Backspace,\n"
    "              F1-F12 or one character; PROGRAM@ limits an item to qwpart1\n"
    "              or qwpart2 (times count from that program's start)\n"
    "  VPC_TRACE=FILE        one line per displayed frame: FRAME MS MODE HASH\n"
    "  VPC_DUMP_DIR=DIR      final.png and final.txt of each program\n"
    "  VPC_DUMP_AT=S[,S...]  also pictures at these virtual seconds\n"
    "  VPC_CAPTURE=FILE.mp4|FILE.mkv|FILE.webm|DIR  record the run: a video\n"
    "              with its sound (needs ffmpeg), or PNG frames and a WAV; each\n"
    "              part apart, as FILE-qwpart1.mp4 and FILE-qwpart2.mp4 or in\n"
    "              DIR/qwpart1 and DIR/qwpart2\n"
    "  VPC_START_MODE=3|3x50|7|13  the screen before the demo starts\n"
    "  VPC_MEMORY=BYTES      conventional memory free (default 600000)\n"
    "  VPC_MACHINE=486|pentium|fast  the speed of the PC (default 486)\n"
    "  VPC_SOUNDCARD=NAME|none   the sound card (see setup --help)\n"
    "  VPC_CLOCK=HH:MM:SS.cc  time of day at start\n"
    "  VPC_STATE=FILE        the machine state between programs (quimbo\n"
    "              sets one of its own when not given)\n"
    "  VPC_WINDOW=FILE       where the window stood and whether it was full\n"
    "              screen, for the next program's window (quimbo sets one)\n"
    "\n"
    "Exit status: that of the last part run; 199 when a part restarted the\n"
    "machine, a DOS error number after a run-time error.\n";

struct Part {
  const char* name;
  const char* code;
};
const Part kPartOne = {"qwpart1", qw::kAccessCodePart1};
const Part kPartTwo = {"qwpart2", qw::kAccessCodePart2};

bool GiveExeName(const Part& part) {
  const fs::path exe = std::string(part.name) + ".exe";
  const fs::path dat = std::string(part.name) + ".dat";
  std::error_code ec;
  if (fs::exists(exe, ec)) return true;  // left so by an earlier stop
  fs::rename(dat, exe, ec);
  if (ec) {
    std::fprintf(stderr, "quimbo: cannot rename %s to %s: %s\n", dat.c_str(),
                 exe.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

// Where a part records its capture: one capture of its own, beside the
// other part's, since each program starts its capture afresh.
std::string PartCapture(const std::string& capture, const char* part) {
  const fs::path file(capture);
  for (const char* video : {".mp4", ".mkv", ".webm"}) {
    if (file.extension() == video && !file.stem().empty()) {
      return fs::path(file).replace_filename(file.stem().string() + "-" + part + video).string();
    }
  }
  return (file / part).string();
}

int RunPart(const Part& part, const std::string& option, const std::string& capture) {
  const std::string program = std::string("./") + part.name + ".exe";
  std::vector<std::string> args = {program, part.code};
  if (!option.empty()) args.push_back(option);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("quimbo: fork");
    return 1;
  }
  if (pid == 0) {
    if (!capture.empty()) setenv("VPC_CAPTURE", PartCapture(capture, part.name).c_str(), 1);
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "quimbo: cannot start %s: %s\n", program.c_str(),
                 std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "quimbo: %s died of signal %d\n", part.name, WTERMSIG(status));
    return 128 + WTERMSIG(status);
  }
  return WEXITSTATUS(status);
}

// Why a part's end stops the show, or nullptr when part two may follow.
const char* StopReason(int status) {
  if (status == 0) return nullptr;
  if (status == vpc::kRestartExitCode) return "restarted the machine";
  if (status == vpc::kWindowClosedExitCode) return "was ended by closing its window";
  return "ended with an error";
}

// The DOS prompt after the show: the screen the last part left stays up in
// the window until a key is pressed or the window is closed.
void WaitAtPrompt() {
  if (!vpc::Pc().host().Interactive()) return;
  vpc::bios::ReadKey();
}

fs::path OwnFolder(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    buffer[n] = '\0';
    return fs::path(buffer).parent_path();
  }
  return fs::absolute(argv0).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  bool part_two_only = false;
  std::string option;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("quimbo %s\n", qw::kVersion);
      return 0;
    }
    if (arg == "--part=2") {
      part_two_only = true;
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "quimbo: unknown flag %s\n\n%s", arg.c_str(), kUsage);
      return 2;
    } else if (option.empty()) {
      option = arg;
    } else {
      std::fprintf(stderr, "quimbo: one option only\n\n%s", kUsage);
      return 2;
    }
  }

  std::error_code ec;
  fs::current_path(OwnFolder(argv[0]), ec);
  if (ec) {
    std::fprintf(stderr, "quimbo: cannot enter the demo directory: %s\n",
                 ec.message().c_str());
    return 1;
  }

  if (!GiveExeName(kPartOne) || !GiveExeName(kPartTwo)) return 1;

  // One PC for both parts: the screen part one leaves is where part two
  // starts, and each window opens where the last one stood.
  char own_folder[] = "/tmp/quimbo-XXXXXX";
  if (mkdtemp(own_folder) == nullptr) {
    std::perror("quimbo: mkdtemp");
    return 1;
  }
  setenv("VPC_STATE", (std::string(own_folder) + "/machine.state").c_str(), 0);
  setenv("VPC_WINDOW", (std::string(own_folder) + "/window.place").c_str(), 0);

  const char* capture_setting = std::getenv("VPC_CAPTURE");
  const std::string capture = capture_setting ? capture_setting : "";

  int status = 0;
  if (!part_two_only) {
    status = RunPart(kPartOne, option, capture);
    if (const char* why = StopReason(status)) {
      std::fprintf(stderr, "quimbo: part one %s (status %d); part two is not started\n",
                   why, status);
    }
  }
  if (StopReason(status) == nullptr) {
    status = RunPart(kPartTwo, option, capture);
    if (const char* why = StopReason(status)) {
      std::fprintf(stderr, "quimbo: part two %s (status %d)\n", why, status);
    }
  }

  // Only a show that was watched in a window waits at the prompt: a window
  // leaves its place in VPC_WINDOW's file when it closes.
  if (status != vpc::kWindowClosedExitCode && fs::exists(std::getenv("VPC_WINDOW"), ec)) {
    // The wait at the prompt is no part of the show: it records nothing, so
    // that it cannot replace what the parts recorded.
    for (const char* setting : {"VPC_TRACE", "VPC_DUMP_DIR", "VPC_DUMP_AT", "VPC_CAPTURE"}) {
      unsetenv(setting);
    }
    char name[] = "quimbo";
    char* prompt_argv[] = {name, nullptr};
    vpc::RunProgram({"quimbo", "The Quimblewortian"}, 1, prompt_argv, WaitAtPrompt);
  }

  fs::remove_all(own_folder, ec);
  return status;
}
