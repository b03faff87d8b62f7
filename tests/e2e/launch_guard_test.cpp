/*
 * Runs the two part programs directly in scratch copies of the demo and checks the conditions they
 * must meet before a show: the access code, a free ".dat" name, the sound configuration, the
 * options and the memory. A case gives the program its ".exe" name, starts it, then judges the
 * exit status, the dumped text screen and the name the file is left with. That name tells how far
 * the run came: still ".exe" means it ended before the program renamed itself back to ".dat".
 * Status 199 stands for a restart of the machine, 0 for a plain end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"

namespace {

// The result is a wrong code only while the real one holds a capital letter; a code without any
// would come back unchanged and be accepted.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), ::tolower);
  return s;
}

// The name has no extension, because the tests add ".exe" or ".dat" to it and also use it bare to
// ask for the text dump.
struct Part {
  const char* name;
  std::string code;
  std::string other_code;
};

const Part kParts[] = {{"qwpart1", qw::kAccessCodePart1, qw::kAccessCodePart2},
                       {"qwpart2", qw::kAccessCodePart2, qw::kAccessCodePart1}};

}  // namespace

TEST(LaunchGuard, WrongParameterOneIsDeniedAndRestartsAfter60Ms) {
  for (const Part& part : kParts) {
    // Near misses on purpose: one character too many, one too few, the wrong case, the other
    // part's code, and the right code in second place. Together they demand an exact comparison
    // with parameter 1 alone.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"wrong"},
        {part.code + "x"},
        {Lower(part.code)},
        {part.code.substr(0, part.code.size() - 1)},
        {part.other_code},
        {"/?", part.code},
    };
    for (const auto& args : refused) {
      DemoCopy demo;
      // With a configuration present, its absence cannot be what ends part two; that would give
      // status 0.
      demo.Write("midas.cfg", std::string(14, '\0'));
      demo.Rename(std::string(part.name) + ".dat", std::string(part.name) + ".exe");
      const RunResult r = demo.Run(std::string(part.name) + ".exe", args);
      const std::string what = std::string(part.name) + " with " +
                               (args.empty() ? "no parameters" : args[0]);
      EXPECT_EQ(r.status, 199) << what << "\n" << r.err;
      const auto screen = demo.TextDump(part.name);
      ASSERT_FALSE(screen.empty()) << what;
      EXPECT_EQ(screen[0], "ACCESS DENIED") << what;
      // The refusal has to come before the rename, so the program keeps its ".exe" name.
      EXPECT_TRUE(demo.Has(std::string(part.name) + ".exe")) << what;
      EXPECT_FALSE(demo.Has(std::string(part.name) + ".dat")) << what;

      // The text stays up 60 ms of virtual time, then the screen goes dark
      // as the machine restarts.
      const auto trace = ParseTrace(demo.Trace());
      // Finds the first frame whose mode does not begin with "text80x25".
      const auto dark = std::find_if(trace.begin(), trace.end(), [](const TraceLine& t) {
        return t.mode.rfind("text80x25", 0) != 0;
      });
      ASSERT_NE(dark, trace.end()) << what;
      EXPECT_GT(dark->ms, 60.0) << what;
      // One frame at 70 Hz lasts about 14.3 ms, so the first dark frame must fall between 60 and
      // about 74.3 ms.
      EXPECT_LT(dark->ms, 60.0 + 1000.0 / 70) << what;
      ASSERT_NE(dark, trace.begin()) << what;
      // The last text frame must lie before the 60 ms mark, so the change happens at the first
      // frame after it. Stepping back is valid only because the line above rules out a dark first
      // frame.
      EXPECT_LT((dark - 1)->ms, 60.0) << what;
    }
  }
}

TEST(LaunchGuard, RenameOntoAnExistingDatIsRunTimeError5AndChangesNothing) {
  DemoCopy demo;
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  // Occupies the name part one wants to take back. The odd contents show at the end that the file
  // was not overwritten.
  demo.Write("qwpart1.dat", "an older copy");
  const RunResult r = demo.Run("qwpart1.exe", {qw::kAccessCodePart1});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("Runtime error 5"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qwpart1.exe"), std::string::npos) << r.err;
  const auto screen = demo.TextDump("qwpart1");
  EXPECT_NE(std::find(screen.begin(), screen.end(), "Runtime error 5"), screen.end());
  EXPECT_TRUE(demo.Has("qwpart1.exe"));
  EXPECT_TRUE(demo.Has("qwpart2.exe"));
  EXPECT_EQ(ReadFile(demo.Path("qwpart1.dat")), "an older copy");
}

// Status 0 alone would not tell this end from a normal one; the kept ".exe" name and the blank
// rows do.
TEST(LaunchGuard, PartTwoWithoutSoundConfigurationEndsSilentlyBeforeItsRename) {
  DemoCopy demo;
  demo.Remove("midas.cfg");
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  const RunResult r = demo.Run("qwpart2.exe", {qw::kAccessCodePart2});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(demo.Has("qwpart2.exe"));
  const auto screen = demo.TextDump("qwpart2");
  for (const std::string& row : screen) EXPECT_EQ(row, "");
}

TEST(LaunchGuard, PartTwoTakesTheSoundConfigurationInAnyLetterCase) {
  for (const char* name : {"midas.cfg", "MIDAS.CFG", "Midas.Cfg"}) {
    DemoCopy demo;
    demo.Remove("midas.cfg");
    demo.Write(name, std::string(14, '\0'));
    demo.Rename("qwpart2.dat", "qwpart2.exe");
    const RunResult r = demo.Run("qwpart2.exe", {qw::kAccessCodePart2});
    EXPECT_EQ(r.status, 0) << name << r.err;
    // A run without configuration also ends with 0, so the regained ".dat" name is the real proof
    // that the file was found.
    EXPECT_TRUE(demo.Has("qwpart2.dat")) << name;
  }
}

TEST(LaunchGuard, PartTwoEndsSilentlyOnPartOnesOptionsAfterItsRename) {
  for (const char* option : {"/?", "-UNGSSZMB", "-ZOMBRIX", "-NANXL"}) {
    DemoCopy demo;
    demo.Write("midas.cfg", std::string(14, '\0'));
    demo.Rename("qwpart2.dat", "qwpart2.exe");
    const RunResult r = demo.Run("qwpart2.exe", {qw::kAccessCodePart2, option});
    EXPECT_EQ(r.status, 0) << option << r.err;
    // Unlike the missing configuration, an option is looked at after the rename, so the ".dat"
    // name is already back when the program ends.
    EXPECT_TRUE(demo.Has("qwpart2.dat")) << option;
    EXPECT_FALSE(demo.Has("qwpart2.exe")) << option;
  }
}

TEST(LaunchGuard, PartTwoChecksMemoryExactlyAndOptionsCaseSensitively) {
  // Esc a second into the show: a run that got past the checks ends with
  // the Esc abort's restart, one stopped by them silently with 0.
  struct Case {
    // Empty means that no second parameter is passed at all.
    const char* option;
    const char* memory;  // nullptr: the default
    int status;
  };
  // The last two rows pin the memory limit to the byte: 380000 is enough, 379999 is not. The first
  // two show that other spellings of "-NANXL" do not stop part two.
  const Case cases[] = {
      {"-nanxl", nullptr, 199},
      {"-Nanxl", nullptr, 199},
      {"", "380000", 199},
      {"", "379999", 0},
  };
  for (const Case& c : cases) {
    const std::string what = std::string("option \"") + c.option + "\", memory " +
                             (c.memory ? c.memory : "default");
    DemoCopy demo;
    demo.Write("midas.cfg", std::string(14, '\0'));
    demo.Rename("qwpart2.dat", "qwpart2.exe");
    std::map<std::string, std::string> env = {{"VPC_KEYS", "qwpart2@1:Esc"}};
    if (c.memory) env["VPC_MEMORY"] = c.memory;
    std::vector<std::string> args = {qw::kAccessCodePart2};
    if (*c.option) args.push_back(c.option);
    const RunResult r = demo.Run("qwpart2.exe", args, env);
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
    EXPECT_TRUE(demo.Has("qwpart2.dat")) << what;
    const auto screen = demo.TextDump("qwpart2");
    ASSERT_FALSE(screen.empty()) << what;
    if (c.status == 0) {
      for (const std::string& row : screen) EXPECT_EQ(row, "") << what;
    } else {
      EXPECT_EQ(screen[0], "Trying to CHEAT eh?? ... Buhahahahahhahaha.......") << what;
    }
  }
}
