// What the build's tools write goes out whole or not at all: under a file
// size limit too small for it (`ulimit -f`, SIGXFSZ left deadly, as a
// shell leaves it) a tool says on one line which file it could not write,
// exits 1, and the file that stood there before is still there, unchanged,
// with nothing half-written beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> RomFontArgs() {
  std::vector<std::string> args;
  std::stringstream list(QW_ROM_FONT_ARGS);
  for (std::string arg; std::getline(list, arg, '|');) args.push_back(arg);
  return args;
}

class ToolWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qwwrites-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ToolWrites, PastTheFileSizeLimitTheOldFileStaysAndTheToolSaysWhich) {
  // A stamped program is written whole, so a table larger than the limit
  // cannot be written at all; the limit is below every data file's size
  // but the smallest, and far below the generated ROM font.
  const std::string table = "head" + std::string("QW-PROGRAM-SIZES") + std::string(8, '\0') +
                            std::string(6000, 't');
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    const char* target;  // in the scratch folder, made beforehand
    std::string old_bytes;
    std::vector<std::string> written;  // what fits under the limit, made before it
  };
  std::vector<std::string> fontconv_args = {"--out", "rom_font.cpp"};
  for (const std::string& arg : RomFontArgs()) fontconv_args.push_back(arg);
  const Case cases[] = {
      // The data files go out one by one, the smallest font's first.
      {"mkdata", QW_TOOL_MKDATA, {"--out", "."}, "qwdfnt2.001", "an older font", {"qwdfnt2.000"}},
      {"stamp", QW_TOOL_STAMP, {"table", "part1", "part2"}, "table", table, {}},
      {"fontconv", QW_TOOL_FONTCONV, fontconv_args, "rom_font.cpp", "// an older font\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    WriteFile(dir_ / c.target, c.old_bytes);
    WriteFile(dir_ / "part1", std::string(5000, 'p'));
    WriteFile(dir_ / "part2", std::string(3000, 'q'));
    std::vector<std::string> after = Names(dir_);
    after.insert(after.end(), c.written.begin(), c.written.end());
    std::sort(after.begin(), after.end());

    qw::testing::ChildSpec child;
    child.program = c.program;
    child.args = c.args;
    child.cwd = dir_.string();
    child.stdout_path = "/dev/null";
    const fs::path err = dir_.string() + ".err";
    child.stderr_path = err.string();
    child.file_size_limit = 4096;
    const int status = qw::testing::RunChild(child);
    const std::string said = ReadFile(err);
    fs::remove(err);

    EXPECT_EQ(status, 1) << said;
    EXPECT_EQ(said.rfind(std::string(c.what) + ": cannot write ", 0), 0u) << said;
    EXPECT_NE(said.find(c.target), std::string::npos) << said;
    EXPECT_NE(said.find("File too large"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(ReadFile(dir_ / c.target), c.old_bytes);
    EXPECT_EQ(Names(dir_), after);
  }
}

// The stamped program replaces the linked one and keeps its mode: a build
// stopped midway never leaves a program that cannot be run.
TEST_F(ToolWrites, AStampedProgramKeepsItsMode) {
  WriteFile(dir_ / "table", "head" + std::string("QW-PROGRAM-SIZES") + std::string(8, '\0'));
  WriteFile(dir_ / "part1", "p");
  WriteFile(dir_ / "part2", "qq");
  fs::permissions(dir_ / "table", fs::perms(0750));
  qw::testing::ChildSpec child;
  child.program = QW_TOOL_STAMP;
  child.args = {"table", "part1", "part2"};
  child.cwd = dir_.string();
  child.stdout_path = "/dev/null";
  ASSERT_EQ(qw::testing::RunChild(child), 0);
  EXPECT_EQ(ReadFile(dir_ / "table"),
            std::string("headQW-PROGRAM-SIZES\x01\0\0\0\x02\0\0\0", 28));
  EXPECT_EQ(fs::status(dir_ / "table").permissions() & fs::perms::mask, fs::perms(0750));
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"part1", "part2", "table"}));
}

}  // namespace
