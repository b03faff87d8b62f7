// Starts a program as the tests need it: in a folder, with only the
// settings given (or the test's own environment less some), its standard
// streams from and to files, a terminal or nowhere, in a process group
// of its own or as another user; and waits for its status.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qw::testing {

struct ChildSpec {
  std::string program;            // a path; "./name" for one in `cwd`
  std::vector<std::string> args;  // after the program's own name
  std::string cwd;                // empty: where the test runs
  // When set, the child's environment is PATH (the test's, unless given
  // here) and these only.
  std::optional<std::map<std::string, std::string>> only_env;
  std::vector<std::string> unset;  // otherwise taken out of the test's own
  std::string stdin_path = "/dev/null";
  std::string stdout_path, stderr_path;  // created or emptied; empty: inherited
  std::vector<int> closed;               // descriptors closed, as `2>&-` does
  bool own_group = false;                // as a shell's job
  // A pseudo-terminal's name: the child's controlling terminal and its
  // three standard streams, with TOSTOP set when `tostop`.
  std::string terminal;
  bool tostop = false;
  std::optional<unsigned> uid, gid;  // dropped to before the program runs
  // The largest file it may write, in bytes, as `ulimit -f` sets it (soft
  // and hard alike), with SIGXFSZ as a shell leaves it: deadly.
  std::optional<uint64_t> file_size_limit;
};

// The child's process id, or -1 when it could not be made.
pid_t StartChild(const ChildSpec& spec);
// Its exit status, or 128 + N when signal N ended it.
int WaitForChild(pid_t pid);
int RunChild(const ChildSpec& spec);

// A run as the foreground job of a terminal of its own, `columns` wide:
// all the terminal showed, and the exit status, or -1 when the program was
// still running after `seconds` (it hung, and was killed with its children).
struct TerminalRun {
  int status = -1;
  std::string screen;
};
TerminalRun RunOnATerminal(ChildSpec spec, int columns = 80, int seconds = 120);

// The child processes of `parent`, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent);

}  // namespace qw::testing
