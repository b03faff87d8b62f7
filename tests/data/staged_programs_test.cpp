// The staged programs carry their own sizes, so the initialization screen
// passes them, and any data file a byte off is reported damaged; the stamp
// tool writes the size record in place and refuses files it cannot stamp.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <string>

#include "access_codes.h"
#include "shell/init_screen.h"
#include "shell/program_sizes.h"
#include "tests/e2e/demo_run.h"
#include "tests/support/path_things.h"

namespace fs = std::filesystem;

namespace {

uint32_t Word32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(bytes[at + k]);
  return v;
}

// The two sizes written after the record's marker; the marker must be there
// exactly once.
std::pair<uint32_t, uint32_t> StampedSizes(const std::string& bytes) {
  const size_t at = bytes.find(program_sizes::kMarker);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.find(program_sizes::kMarker, at + 1), std::string::npos);
  const size_t sizes = at + std::strlen(program_sizes::kMarker);
  return {Word32(bytes, sizes), Word32(bytes, sizes + 4)};
}

int Stamp(const std::string& args) { return std::system((std::string(QW_STAMP) + " " + args + " >/dev/null 2>&1").c_str()); }

TEST(StagedPrograms, PartOneExpectsTheSizesOfBothStagedPrograms) {
  const std::string part1 = ReadFile(std::string(QW_DEMO_DIR) + "/qwpart1.dat");
  const auto [size1, size2] = StampedSizes(part1);
  EXPECT_EQ(size1, part1.size());
  EXPECT_EQ(size2, fs::file_size(std::string(QW_DEMO_DIR) + "/qwpart2.dat"));
}

TEST(StagedPrograms, NoProgramLiesThereUnderItsRunningName) {
  EXPECT_FALSE(fs::exists(std::string(QW_DEMO_DIR) + "/qwpart1.exe"));
  EXPECT_FALSE(fs::exists(std::string(QW_DEMO_DIR) + "/qwpart2.exe"));
}

TEST(Stamp, WritesTheSizesInPlaceAndRefusesWhatItCannotStamp) {
  char pattern[] = "/tmp/qwstamp-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
    return dir + "/" + name;
  };
  const std::string record = std::string(program_sizes::kMarker) + std::string(8, '\xFF');
  const std::string table = write("table", std::string(1000, 'a') + record + std::string(333, 'b'));
  const std::string other = write("other", std::string(70000, 'c'));
  ASSERT_EQ(Stamp(table + " " + table + " " + other), 0);
  const std::string stamped = ReadFile(table);
  EXPECT_EQ(stamped.size(), 1000 + record.size() + 333);
  EXPECT_EQ(StampedSizes(stamped), std::make_pair(static_cast<uint32_t>(stamped.size()), 70000u));
  EXPECT_EQ(stamped.substr(0, 1000), std::string(1000, 'a'));
  EXPECT_EQ(stamped.substr(1000 + record.size()), std::string(333, 'b'));

  EXPECT_NE(Stamp(write("twice", record + record) + " " + other + " " + other), 0);
  // A second marker too near the end for its sizes is a second marker all
  // the same; a lone one there leaves no room for them.
  const std::string marker = program_sizes::kMarker;
  const std::string tail_marker = write("tail", record + std::string(10, 'd') + marker + "1234");
  EXPECT_NE(Stamp(tail_marker + " " + other + " " + other), 0);
  EXPECT_EQ(ReadFile(tail_marker), record + std::string(10, 'd') + marker + "1234");
  EXPECT_NE(Stamp(write("short", std::string(10, 'd') + marker + "1234567") + " " + other + " " + other), 0);
  EXPECT_NE(Stamp(write("none", std::string(100, 'x')) + " " + other + " " + other), 0);
  EXPECT_NE(Stamp(table + " " + dir + "/missing " + other), 0);
  EXPECT_NE(Stamp(table), 0);
  // A program of 4 GB does not fit the record's 32 bits (a sparse file).
  const std::string huge = write("huge", "");
  fs::resize_file(huge, uint64_t{1} << 32);
  const std::string before = ReadFile(table);
  EXPECT_NE(Stamp(table + " " + table + " " + huge), 0);
  EXPECT_EQ(ReadFile(table), before);
  fs::remove(huge);
  EXPECT_EQ(Stamp("--help"), 0);
  fs::remove_all(dir);
}

// A table that is not a regular file is refused with the tool's own status,
// not a crash (a folder) or a read without end (a pipe, a device).
TEST(Stamp, RefusesATableThatIsNotARegularFile) {
  char pattern[] = "/tmp/qwstamp-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string part = dir + "/part";
  std::ofstream(part, std::ios::binary) << std::string(5000, 'p');
  fs::create_directory(dir + "/folder");
  ASSERT_NE(qw::testing::MakePathThing(qw::testing::PathThing::kFifo, dir, "pipe"), "");
  struct Case {
    const char* what;
    std::string table;
  };
  for (const Case& c : {Case{"a folder", dir + "/folder"}, Case{"a pipe", dir + "/pipe"},
                        Case{"a missing file", dir + "/missing"}}) {
    const std::string out = dir + "/err";
    const int status = std::system(("timeout 10 " + std::string(QW_STAMP) + " " + c.table + " " +
                                    part + " " + part + " >/dev/null 2>" + out).c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;
    EXPECT_EQ(ReadFile(out).rfind("stamp: ", 0), 0u) << c.what << ": " << ReadFile(out);
  }
  fs::remove_all(dir);
}

// Part one started as the launcher starts it, with its screen at 3.5 s.
std::vector<std::string> InitScreen(DemoCopy& demo) {
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  demo.Run("qwpart1.exe", {qw::kAccessCodePart1}, {{"VPC_DUMP_AT", "3.5"}});
  return demo.TextDump("qwpart1", "3500");
}

bool Shows(const std::vector<std::string>& screen, const std::string& text) {
  for (const std::string& line : screen) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(StagedPrograms, TheInitializationScreenPassesTheStagedDemo) {
  DemoCopy demo;
  const std::vector<std::string> screen = InitScreen(demo);
  ASSERT_GE(screen.size(), 3u);
  EXPECT_NE(screen[2].find("Passed Successfully!"), std::string::npos) << screen[2];
  EXPECT_FALSE(Shows(screen, "damaged"));
}

TEST(StagedPrograms, AnyFileOneByteLongerIsDamaged) {
  for (const auto& expected : init_screen::ExpectedSizes) {
    SCOPED_TRACE(expected.name);
    DemoCopy demo;
    std::string name = expected.name;
    if (name.ends_with(".exe")) name.replace(name.size() - 4, 4, ".dat");
    if (name == "midas.cfg") name = "MIDAS.CFG";
    ASSERT_TRUE(demo.Has(name));
    std::ofstream(demo.Path(name), std::ios::binary | std::ios::app) << '\0';
    const std::vector<std::string> screen = InitScreen(demo);
    EXPECT_TRUE(Shows(screen, expected.damaged_message));
    EXPECT_TRUE(Shows(screen, "1 error(s) found!"));
  }
}

}  // namespace
