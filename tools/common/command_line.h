// The answers every tool gives its command line alike, on CLI11: -h and
// --help print the tool's usage, --version "NAME VERSION" (the project's
// version), and a command line it does not understand is told on one line
// that names the fault and points at --help, with status 2. Values come as
// `--opt VALUE` or `--opt=VALUE`; `--` ends the options.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "vpc/exit_status.h"

namespace qw {

class ToolCommandLine {
 public:
  ToolCommandLine(std::string tool, std::string usage);

  // Where the tool declares its options and positionals. An option's
  // type name, in words ("folder"), says what a missing value should be.
  CLI::App& app() { return app_; }

  // Reads the words after the program's name. Empty when the tool is to go
  // on; otherwise the status to exit with, everything said: 0 after the
  // usage or the version, 2 after the fault.
  std::optional<int> Parse(const std::vector<std::string>& words);
  std::optional<int> Parse(int argc, char** argv);

  // "TOOL: FAULT (try TOOL --help)" on stderr; returns 2.
  int Misuse(const std::string& fault) const;

 private:
  std::string tool_;
  std::string usage_;
  CLI::App app_;
};

}  // namespace qw
