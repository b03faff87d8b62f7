// quimbo's command line: its own flags first, then the demo's option, a
// word handed on untouched as a DOS launcher hands on its first word.
#pragma once

#include <optional>
#include <string>

namespace qw {

struct ShowRequest {
  bool part_two_only = false;
  std::string option;  // empty: none
  std::string start_at;  // --start-at as given; empty: from the start
};

// Reads the command line into `request`. Empty when the show is to be
// played; otherwise the status to exit with, all said: 0 after --help or
// --version, 2 after a command line not understood.
std::optional<int> ReadCommandLine(int argc, char** argv, ShowRequest* request);

}  // namespace qw
