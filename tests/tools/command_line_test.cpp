// The tools answer alike: --version and --help on stdout with status 0, a
// command line they do not understand with what is wrong and their usage
// on stderr, status 2, and nothing done.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

struct Tool {
  const char* name;
  const char* path;
};
const Tool kTools[] = {{"quimbo", QW_TOOL_QUIMBO}, {"setup", QW_TOOL_SETUP},
                       {"mkdata", QW_TOOL_MKDATA}, {"stamp", QW_TOOL_STAMP},
                       {"fontconv", QW_TOOL_FONTCONV}, {"vgamodes", QW_TOOL_VGAMODES}};

struct Output {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Runs a copy of the tool in a scratch folder of its own (so a tool that
// wrongly acts writes there and is seen to), stdin empty.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qwtools-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  Output Run(const Tool& tool, const std::vector<std::string>& args) {
    const fs::path program = dir_ / tool.name;
    if (!fs::exists(program)) fs::copy_file(tool.path, program);
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    qw::testing::ChildSpec child;
    child.program = program.string();
    child.args = args;
    child.cwd = dir_.string();
    child.stdout_path = out.string();
    child.stderr_path = err.string();
    // The tool must not find a display to open, whatever the test runs under.
    child.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    const int status = qw::testing::RunChild(child);
    Output o;
    o.status = status;
    o.out = Slurp(out);
    o.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return o;
  }

  // What the runs left in the scratch folder besides the tools themselves.
  std::vector<std::string> LeftBehind() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename();
      bool tool = false;
      for (const Tool& t : kTools) tool = tool || name == t.name;
      if (!tool) names.push_back(name);
    }
    return names;
  }

  fs::path dir_;
};

TEST_F(CommandLine, VersionAndHelpOnStdoutWithStatusZero) {
  for (const Tool& tool : kTools) {
    const std::string name = tool.name;
    const Output version = Run(tool, {"--version"});
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(FirstLine(version.out), name + " " + QW_EXPECTED_VERSION) << name;
    EXPECT_EQ(version.err, "") << name;

    for (const char* flag : {"--help", "-h"}) {
      const Output help = Run(tool, {flag});
      EXPECT_EQ(help.status, 0) << name << " " << flag;
      EXPECT_EQ(FirstLine(help.out).rfind("Usage: " + name + " ", 0), 0u)
          << name << " " << flag << ": " << FirstLine(help.out);
      EXPECT_NE(help.out.find("--version"), std::string::npos) << name << " " << flag;
      EXPECT_EQ(help.err, "") << name << " " << flag;
    }
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{}) << name;
  }
}

TEST_F(CommandLine, ABadCommandLineGivesTheUsageOnStderrAndStatusTwo) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* complaint;  // in the first line of stderr
  };
  const Case cases[] = {
      {"quimbo", {"--bogus"}, "--bogus"},
      {"quimbo", {"one", "two"}, "one option only"},
      {"setup", {"--bogus"}, "--bogus"},
      {"setup", {"--device"}, "--device needs a value"},
      {"setup", {"--show=yes"}, "--show takes no value"},
      {"mkdata", {"--bogus"}, "--bogus"},
      {"mkdata", {}, "nothing to do"},
      {"mkdata", {"--out"}, "--out needs a folder"},
      {"stamp", {"--bogus", "a", "b"}, "--bogus"},
      {"stamp", {}, "not 0"},
      {"stamp", {"table", "part1"}, "not 2"},
      {"stamp", {"a", "b", "c", "d"}, "not 4"},
      {"fontconv", {"--bogus"}, "--bogus"},
      {"fontconv", {"--out", "x.cpp"}, "required"},
      {"vgamodes", {"--bogus"}, "--bogus"},
      {"vgamodes", {"--png"}, "--png needs a folder"},
  };
  for (const Case& c : cases) {
    const Tool* tool = nullptr;
    for (const Tool& t : kTools) {
      if (std::string(t.name) == c.tool) tool = &t;
    }
    ASSERT_NE(tool, nullptr) << c.tool;
    std::string what = c.tool;
    for (const std::string& a : c.args) what += " " + a;
    const Output o = Run(*tool, c.args);
    EXPECT_EQ(o.status, 2) << what << ": " << o.err;
    const std::string first = FirstLine(o.err);
    EXPECT_EQ(first.rfind(std::string(c.tool) + ": ", 0), 0u) << what << ": " << first;
    EXPECT_NE(first.find(c.complaint), std::string::npos) << what << ": " << first;
    EXPECT_NE(o.err.find("\nUsage: " + std::string(c.tool) + " "), std::string::npos)
        << what << ": " << o.err;
    EXPECT_EQ(o.out, "") << what;
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{}) << what;
  }
}

// mkdata's usage names every way to run it.
TEST_F(CommandLine, MkdataUsageListsEveryForm) {
  const Output help = Run(kTools[2], {"--help"});
  for (const char* form :
       {"mkdata --out DIR", "mkdata --sheet FILE.png", "mkdata --list", "mkdata --web DIR"}) {
    EXPECT_NE(help.out.find(form), std::string::npos) << form;
  }
  const Output list = Run(kTools[2], {"--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out.rfind("qwdfnt2.000", 0), 0u) << list.out;
}

}  // namespace
