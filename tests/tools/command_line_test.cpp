// The tools answer alike: --version and --help on stdout with status 0, a
// command line they do not understand with what is wrong and their usage
// on stderr, status 2, and nothing done.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/path_things.h"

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

std::string ReadFile(const fs::path& path) {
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
    o.out = ReadFile(out);
    o.err = ReadFile(err);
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

  // What the runs left (names and contents), removed so that the next run
  // starts from the same folder; the inputs the test made stay.
  std::string TakeLeftBehind() {
    std::string left;
    for (const std::string& name : LeftBehind()) {
      if (name == "part1" || name == "part2") continue;
      const fs::path p = dir_ / name;
      left += name + (fs::is_directory(p) ? " folder\n" + qw::testing::FolderListing(p)
                                          : " " + ReadFile(p) + "\n");
      fs::remove_all(p);
    }
    return left;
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

const Tool& ToolNamed(const std::string& name) {
  for (const Tool& t : kTools) {
    if (name == t.name) return t;
  }
  ADD_FAILURE() << "no tool " << name;
  return kTools[0];
}

std::string Words(const std::vector<std::string>& args) {
  std::string words;
  for (const std::string& a : args) words += " " + a;
  return words;
}

size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST_F(CommandLine, ABadCommandLineIsToldInALineThatPointsAtHelpWithStatusTwo) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* complaint;  // in the first line of stderr
  };
  const Case cases[] = {
      {"quimbo", {"--bogus"}, "unknown option \"--bogus\""},
      {"quimbo", {"--part"}, "--part needs a value"},
      {"quimbo", {"--part=3"}, "--part: \"3\" is not 1 or 2"},
      {"quimbo", {"--part", "-NANXL"}, "--part: \"-NANXL\" is not 1 or 2"},
      {"quimbo", {"--part=2", "--part", "2"}, "--part is given more than once"},
      {"quimbo", {"--help=yes"}, "unknown option \"--help=yes\""},
      {"setup", {"--bogus"}, "unknown option \"--bogus\""},
      {"setup", {"-x"}, "unknown option \"-x\""},
      {"setup", {"--device"}, "--device needs a value"},
      {"setup", {"--device="}, "--device needs a value"},
      {"setup", {"--show=yes"}, "--show takes no value"},
      {"setup", {"--device=loud"}, "--device: \"loud\" is not a value here"},
      {"setup", {"--rate", "fast"}, "--rate: \"fast\" is not a value here"},
      {"setup", {"--show", "--device=sb"}, "--show changes nothing"},
      {"setup", {"sb"}, "unexpected argument \"sb\""},
      // A control character is not sent to the terminal.
      {"setup", {"--dev\033[2Jice"}, "unknown option \"--dev?[2Jice\""},
      {"mkdata", {"--bogus"}, "unknown option \"--bogus\""},
      {"mkdata", {}, "nothing to do"},
      {"mkdata", {"--out"}, "--out needs a folder"},
      {"mkdata", {"--out", "a", "--out=b"}, "--out is given more than once"},
      {"mkdata", {"--list=no"}, "--list takes no value"},
      {"stamp", {"--bogus", "a", "b"}, "unknown option \"--bogus\""},
      {"stamp", {"-table", "part1", "part2"}, "unknown option \"-table\""},
      {"stamp", {}, "not 0"},
      {"stamp", {"table", "part1"}, "not 2"},
      {"stamp", {"a", "b", "c", "d"}, "not 4"},
      {"fontconv", {"--bogus"}, "unknown option \"--bogus\""},
      {"fontconv", {"--out", "x.cpp"}, "required"},
      {"fontconv", {"--font8"}, "--font8 needs a font"},
      {"vgamodes", {"--bogus"}, "unknown option \"--bogus\""},
      {"vgamodes", {"--png"}, "--png needs a folder"},
      {"vgamodes", {"pictures"}, "unexpected argument \"pictures\""},
  };
  for (const Case& c : cases) {
    const std::string what = c.tool + Words(c.args);
    const Output o = Run(ToolNamed(c.tool), c.args);
    EXPECT_EQ(o.status, 2) << what << ": " << o.err;
    EXPECT_GE(Lines(o.err), 1u) << what;
    EXPECT_LE(Lines(o.err), 3u) << what << ": " << o.err;
    const std::string first = FirstLine(o.err);
    EXPECT_EQ(first.rfind(std::string(c.tool) + ": ", 0), 0u) << what << ": " << first;
    EXPECT_NE(first.find(c.complaint), std::string::npos) << what << ": " << first;
    EXPECT_NE(o.err.find("try " + std::string(c.tool) + " --help"), std::string::npos)
        << what << ": " << o.err;
    EXPECT_EQ(o.err.find("Usage:"), std::string::npos) << what << ": " << o.err;
    EXPECT_EQ(o.out, "") << what;
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{}) << what;
  }
}

// Asked for help or the version, a tool answers that, whatever else the
// command line holds; after "--" the words are no longer its options.
TEST_F(CommandLine, HelpAndVersionWinOverAFaultBesideThem) {
  for (const Tool& tool : kTools) {
    const std::string name = tool.name;
    const Output help = Run(tool, {"--bogus", "-h"});
    EXPECT_EQ(help.status, 0) << name << ": " << help.err;
    EXPECT_EQ(FirstLine(help.out).rfind("Usage: " + name + " ", 0), 0u) << name;
    const Output version = Run(tool, {"--version", "--bogus"});
    EXPECT_EQ(version.status, 0) << name << ": " << version.err;
    EXPECT_EQ(FirstLine(version.out), name + " " + QW_EXPECTED_VERSION) << name;
    if (name == "quimbo") continue;  // after "--" comes the demo's option
    const Output after = Run(tool, {"--", "--help"});
    EXPECT_EQ(after.status, 2) << name << ": " << after.out;
    EXPECT_EQ(after.out, "") << name;
  }
}

// A value joined to its option by "=" or given as the next word is the
// same command line; "--" lets a file name begin with "-". What each form
// printed and left in the folder is compared.
TEST_F(CommandLine, ValuesJoinedOrApartAndDashDashAreTheSameCommandLine) {
  struct Case {
    const char* tool;
    std::vector<std::string> apart, joined;
  };
  const Case cases[] = {
      {"setup",
       {"--dir", ".", "--device", "none", "--rate", "22050", "--mode", "mono"},
       {"--dir=.", "--device=none", "--rate=22050", "--mode=mono"}},
      {"mkdata", {"--out", "."}, {"--out=."}},
      {"vgamodes", {"--png", "modes"}, {"--png=modes"}},
  };
  for (const Case& c : cases) {
    const std::string what = c.tool + Words(c.apart);
    std::string seen[2];
    int n = 0;
    for (const auto* args : {&c.apart, &c.joined}) {
      const Output o = Run(ToolNamed(c.tool), *args);
      EXPECT_EQ(o.status, 0) << c.tool << Words(*args) << ": " << o.err;
      seen[n++] = o.out + o.err + TakeLeftBehind();
    }
    EXPECT_EQ(seen[0], seen[1]) << what;
    EXPECT_NE(seen[0], "") << what;
  }

  // A program file whose name begins with "-" is stamped after "--".
  std::ofstream(dir_ / "part1", std::ios::binary) << std::string(5000, 'p');
  std::ofstream(dir_ / "part2", std::ios::binary) << std::string(3000, 'q');
  std::ofstream(dir_ / "-table", std::ios::binary)
      << "head" << "QW-PROGRAM-SIZES" << std::string(8, '\0') << "tail";
  const Output stamped = Run(ToolNamed("stamp"), {"--", "-table", "part1", "part2"});
  EXPECT_EQ(stamped.status, 0) << stamped.err;
  EXPECT_EQ(ReadFile(dir_ / "-table"),
            std::string("headQW-PROGRAM-SIZES\x88\x13\0\0\xb8\x0b\0\0tail", 32));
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
