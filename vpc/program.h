// Runs a DOS program of the show on a fresh virtual PC: reads the settings,
// brings up the machine (or the one a previous program left in VPC_STATE),
// opens the window or runs headless, calls the program, and turns however
// it ended into the process's exit status.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vpc {

// The programs themselves never see the host; only a launcher hands one in.
namespace host {
class Host;
}

struct ProgramInfo {
  std::string name;       // "qwpart1": lower case, no extension
  std::string title;      // the window title
};

int RunProgram(const ProgramInfo& info, int argc, char** argv, void (*program_main)());
// The same on a host the caller opened (the launcher's window).
int RunProgram(const ProgramInfo& info, int argc, char** argv, void (*program_main)(),
               std::unique_ptr<host::Host> host);

// Opens /dev/null on any of the standard descriptors (stdin, stdout,
// stderr) that the process was started without, so that a file opened
// later never takes that number and gets the complaints meant for stderr.
void KeepStandardStreamsOpen();

// The DOS command tail built from host arguments, as the launcher typed it:
// joined with blanks, cut at DOS's 126 characters, split again at blanks
// and tabs.
std::vector<std::string> DosParameters(int argc, char** argv);

}  // namespace vpc
