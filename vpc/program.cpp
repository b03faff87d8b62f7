/*
 * Carries one program from the host's command line to an exit code. RunProgram fills a
 * MachineConfig, hands it to a Machine, gives that a host from the caller or from OpenHost, and
 * lets BringUp restore or power on the PC before program_main runs. A ProgramEnd exception is an
 * ordinary way out, after which the records are finished and the state is saved. Settings errors
 * return before the machine exists; other standard exceptions skip the calls to Finish and
 * SaveIfAsked.
 */
#include "vpc/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "vpc/bios.h"
#include "vpc/exit_status.h"
#include "vpc/host/channel.h"
#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"
#include "vpc/machine.h"
#include "vpc/machine_state.h"
#include "vpc/path_settings.h"
#include "vpc/stop_signals.h"

namespace vpc {
namespace {

constexpr size_t kDosTailLength = 126;

// Tries the launcher's channel, then a window, then headless, and says on stderr why it stepped
// down. kAuto and kWindow are treated alike here: only kHeadless skips the window.
std::unique_ptr<host::Host> OpenHost(const ProgramInfo& info, const Settings& settings) {
  // Started by the launcher: its window, its sound and its keyboard are
  // this program's, for the whole show.
  if (const char* channel = std::getenv(host::kChannelVariable); channel && *channel) {
    std::string why;
    auto launchers = host::MakeChannelHost(channel, &why);
    // channel points into the environment, so the variable goes only after MakeChannelHost has
    // used it. It goes on failure too, so that no process started later inherits it.
    unsetenv(host::kChannelVariable);
    if (launchers) {
      launchers->SetTitle(info.title);
      return launchers;
    }
    std::fprintf(stderr, "%s: %s; opening a window of its own\n", info.name.c_str(), why.c_str());
  }
  if (settings.display == DisplayChoice::kHeadless) return host::MakeHeadless(info.name);
  std::string why;
  if (auto window = host::MakeWindow(info.name, info.title, settings.window_file, &why,
                                     settings.window))
    return window;
  std::fprintf(stderr, "%s: %s\n", info.name.c_str(), host::RunningHeadless(why).c_str());
  return host::MakeHeadless(info.name);
}

// A state file that does not exist silently means a fresh start; one that cannot be read or loaded
// is reported first.
void BringUp(Machine& pc) {
  const Settings& s = pc.config().settings;
  if (!s.state_file.empty() && access(s.state_file.c_str(), F_OK) == 0) {
    std::vector<uint8_t> body;
    std::string why;
    if (ReadStateFile(s.state_file, &body, &why)) {
      StateReader reader(std::move(body));
      if (pc.LoadState(reader)) return;
      why = QuotedPath(s.state_file) + " is damaged";
    }
    std::fprintf(stderr, "%s: %s; starting a fresh PC\n",
                 pc.config().program.c_str(), why.c_str());
  }
  bios::PowerOn(s.start_mode, s.start_mode_50_rows);
}

// True also when no state file is set. RunProgram calls this before it looks at `recorded`, so the
// state is written even after a failed recording.
bool SaveIfAsked(Machine& pc) {
  const std::string& file = pc.config().settings.state_file;
  if (file.empty()) return true;
  StateWriter writer;
  pc.StateToLeave(writer);
  std::string why;
  if (!WriteStateFile(file, writer, &why)) {
    std::fprintf(stderr, "%s: %s\n", pc.config().program.c_str(), why.c_str());
    return false;
  }
  return true;
}

std::string UpperCase(std::string s) {
  // toupper takes unsigned char values; passing a negative char would be undefined behaviour.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void KeepStandardStreamsOpen() {
  for (int fd = 0; fd < 3; ++fd) {
    // Only EBADF means that the descriptor is closed.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: those below are open by now.
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// An argument's own blanks split it too: `a b` and `c` give three parameters, and empty arguments
// vanish. The cut may shorten the last word.
std::vector<std::string> DosParameters(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  if (tail.size() > kDosTailLength) tail.resize(kDosTailLength);
  std::vector<std::string> params;
  std::string word;
  for (const char c : tail) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) params.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) params.push_back(word);
  return params;
}

int RunProgram(const ProgramInfo& info, int argc, char** argv, void (*program_main)()) {
  return RunProgram(info, argc, argv, program_main, nullptr);
}

int RunProgram(const ProgramInfo& info, int argc, char** argv, void (*program_main)(),
               std::unique_ptr<host::Host> host) {
  KeepStandardStreamsOpen();
  host::FailWritesPastTheSizeLimit();
  MachineConfig config;
  config.program = info.name;
  config.params = DosParameters(argc, argv);
  config.program_path = "C:\\" + UpperCase(info.name) + ".EXE";
  config.directory = ".";
  std::string error;
  if (!ReadSettings([](const char* name) { return std::getenv(name); }, info.name,
                    &config.settings, &error)) {
    std::fprintf(stderr, "%s: %s\n", info.name.c_str(), error.c_str());
    return kPcSetupExitCode;
  }
  if (!CheckPathSettings(config.settings, info.name, &error)) {
    std::fprintf(stderr, "%s: %s\n", info.name.c_str(), error.c_str());
    return kPcSetupExitCode;
  }
  int exit_code = 0;
  const StopSignals stop_signals;
  try {
    // config is moved from here, so the settings are read through pc.config() below.
    Machine pc(std::move(config));
    CurrentMachine current(pc);
    pc.SetHost(host ? std::move(host) : OpenHost(info, pc.config().settings));
    try {
      BringUp(pc);
      program_main();
    } catch (const ProgramEnd& end) {
      exit_code = end.exit_code;
    }
    // What the run was asked to write and could not outweighs how the
    // program ended: a show recorded in part is no show recorded.
    const bool recorded = pc.Finish();
    // A stopped program has no end to leave its machine at.
    if (StopSignals::Caught() == 0 && (!SaveIfAsked(pc) || !recorded))
      exit_code = kWriteFailedExitCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: internal error: %s\n", info.name.c_str(), e.what());
    return kInternalErrorExitCode;
  }
  // Its records written, the program goes as the signal says.
  if (StopSignals::Caught() != 0) {
    // Ending by a signal skips stdio's flush at exit, so buffered output is written first.
    std::fflush(nullptr);
    StopSignals::EndAsCaught();
  }
  return exit_code;
}

}  // namespace vpc
