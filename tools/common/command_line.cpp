#include "tools/common/command_line.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "project_version.h"
#include "vpc/host/quoted.h"

namespace qw {
namespace {

// CLI11's own wording, turned into the tools' way of saying it.
std::string FaultText(const CLI::ParseError& e, const std::vector<std::string>& extras) {
  std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e) && !extras.empty()) {
    const std::string& word = extras.front();
    if (word.size() > 1 && word[0] == '-') return "unknown option \"" + vpc::Quoted(word) + "\"";
    return "unexpected argument \"" + vpc::Quoted(word) + "\"";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    const size_t colon = what.find(": ");
    const std::string option = colon == std::string::npos ? "" : what.substr(0, colon);
    const size_t missing = what.find(" missing");
    if (missing != std::string::npos && !option.empty()) {
      // "--out: 1 required folder missing": the option's type name, when
      // the tool gave it one, says what is wanted.
      const size_t required = what.rfind("required ", missing);
      const std::string wanted =
          required == std::string::npos ? "" : what.substr(required + 9, missing - required - 9);
      return option + " needs a " +
             (wanted.empty() || wanted == "TEXT" ? std::string("value") : wanted);
    }
    if (what.find("At Most") != std::string::npos && !option.empty())
      return option + " is given more than once";
    const size_t override_at = what.find(" was given a disallowed flag override");
    if (override_at != std::string::npos)
      return "--" + what.substr(0, override_at) + " takes no value";
  }
  return what;
}

}  // namespace

ToolCommandLine::ToolCommandLine(std::string tool, std::string usage)
    : tool_(std::move(tool)), usage_(std::move(usage)), app_("", tool_) {
  // The usage is the tool's own text; CLI11's would be a second one.
  app_.set_help_flag();
  app_.set_help_all_flag();
}

std::optional<int> ToolCommandLine::Parse(int argc, char** argv) {
  return Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

std::optional<int> ToolCommandLine::Parse(const std::vector<std::string>& words) {
  // Asking for help or the version wins over any fault beside it.
  for (const std::string& word : words) {
    if (word == "--") break;
    if (word == "-h" || word == "--help") {
      std::fputs(usage_.c_str(), stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("%s %s\n", tool_.c_str(), kVersion);
      return 0;
    }
  }
  // CLI11 takes the words last first.
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    app_.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return Misuse(FaultText(e, app_.remaining()));
  }
  return std::nullopt;
}

int ToolCommandLine::Misuse(const std::string& fault) const {
  std::fprintf(stderr, "%s: %s (try %s --help)\n", tool_.c_str(), fault.c_str(), tool_.c_str());
  return vpc::kUsageExitCode;
}

}  // namespace qw
