// Values the user gives (settings, arguments, the folders the demo lies in)
// come back in messages. A terminal obeys the control bytes in them, and a
// newline in one would start a line of its own that looks like the
// program's: every value is quoted, so no row here puts a control byte on
// stderr or a forged line in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/demo_run.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

// What each value carries: an escape sequence (red), a bell, and a newline
// followed by what would pass for one of the launcher's own lines.
const std::string kForged = "x\x1b[31m\a\nquimbo: forged";

struct Row {
  const char* what;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  // Run in a demo folder of this name inside the copy (empty: the copy).
  std::string folder;
  // Made before the run, in the folder the show runs from.
  std::function<void(const std::string& folder)> prepare;
  bool hold_lock = false;  // another show holds the folder
};

// Every line is one of the programs' own, and nothing in it a control byte.
void ExpectHarmless(const std::string& err, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_FALSE(err.empty()) << "the row says nothing: it tests nothing";
  for (const char c : err) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE((b < 0x20 && c != '\n') || b == 0x7F) << "byte " << int{b} << " in\n" << err;
  }
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;  // the usage text after a bad argument
    EXPECT_NE(line.rfind("quimbo: forged", 0), 0u) << err;
  }
}

}  // namespace

TEST(ForgedLines, NoValueReachesStderrUnquoted) {
  DemoCopy demo;
  const std::string odd = "demo" + kForged;
  const Row rows[] = {
      {"a capture of no known form", {}, {{"VPC_CAPTURE", kForged + ".avi"}}, "", nullptr, false},
      {"a capture folder that cannot be made", {}, {{"VPC_CAPTURE", "/nonexistent/" + kForged}}, "", nullptr, false},
      {"a trace in no folder", {}, {{"VPC_TRACE", "/nonexistent/" + kForged}}, "", nullptr, false},
      {"a screenshot folder that is a file",
       {},
       {{"VPC_SHOT_DIR", demo.Path("shot" + kForged)}},
       "",
       [&](const std::string&) { demo.Write("shot" + kForged, "a file"); },
       false},
      {"a temporary folder that is not there", {}, {{"TMPDIR", "/nonexistent/" + kForged}}, "", nullptr, false},
      {"a flag nobody knows", {"--" + kForged}, {}, "", nullptr, false},
      {"a key of no name", {}, {{"VPC_KEYS", "1:" + kForged}}, "", nullptr, false},
      {"a key for a program of no name", {}, {{"VPC_KEYS", kForged + "@1:Esc"}}, "", nullptr, false},
      {"key seconds of no number", {}, {{"VPC_KEYS", kForged + ":Esc"}}, "", nullptr, false},
      {"a damaged machine state",
       {"--part=2"},
       {{"VPC_STATE", demo.Path("state" + kForged)}, {"VPC_KEYS", "qwpart2@1:Esc"}},
       "",
       [&](const std::string&) { demo.Write("state" + kForged, "not a machine state"); },
       false},
      {"a demo folder of that name without MIDAS.CFG",
       {"--part=2"},
       {{"VPC_KEYS", "qwpart2@1:Esc"}},
       odd,
       [](const std::string& folder) { fs::remove(folder + "/midas.cfg"); },
       false},
      {"a demo folder of that name where a show runs", {}, {}, odd, nullptr, true},
  };
  for (const Row& row : rows) {
    std::string folder = demo.dir();
    if (!row.folder.empty()) {
      folder = demo.Path(row.folder);
      if (!fs::exists(folder)) {
        fs::create_directory(folder);
        for (const auto& entry : fs::directory_iterator(demo.dir())) {
          if (entry.is_regular_file())
            fs::copy(entry.path(), folder / entry.path().filename(),
                     fs::copy_options::copy_symlinks);
        }
      }
    }
    if (row.prepare) row.prepare(folder);
    int lock = -1;
    if (row.hold_lock) {
      lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    qw::testing::ChildSpec child;
    child.program = folder + "/quimbo";
    child.args = row.args;
    child.cwd = demo.dir();
    std::map<std::string, std::string> env = row.env;
    env.emplace("VPC_DISPLAY", "headless");
    child.only_env = env;
    child.stderr_path = demo.Path("forged.err");
    const int status = qw::testing::RunChild(child);
    if (lock >= 0) close(lock);
    const std::string err = ReadFile(child.stderr_path);
    ExpectHarmless(err, row.what);
    EXPECT_NE(status, 0) << row.what << ": each row is a complaint\n" << err;
  }
}
