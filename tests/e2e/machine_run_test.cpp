/*
 * Tests the simulated PC around the programs: its VPC_ settings, the trace it writes and the state
 * file that hands the screen from one program to the next. Where a short run will do, a part is
 * started with a wrong or absent code, so that it ends with status 199 after "ACCESS DENIED". A
 * setting that cannot be used ends the run with 125 instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"

TEST(MachineRun, TwoHeadlessRunsWithTheSameSettingsWriteIdenticalTraces) {
  std::string traces[2];
  for (std::string& trace : traces) {
    DemoCopy demo;
    demo.Rename("qwpart1.dat", "qwpart1.exe");
    // The key comes 10 ms in, while the refusal text still stands, so the repeated run covers
    // keyboard input too.
    const RunResult r = demo.Run("qwpart1.exe", {"wrong"}, {{"VPC_KEYS", "0.01:a"}});
    EXPECT_EQ(r.status, 199) << r.err;
    trace = demo.Trace();
  }
  // Keeps two missing traces from passing as identical.
  EXPECT_FALSE(traces[0].empty());
  EXPECT_EQ(traces[0].rfind("# qwpart1\n", 0), 0u);
  EXPECT_EQ(traces[0], traces[1]);
}

TEST(MachineRun, ASecondProgramStartsOnTheScreenTheFirstLeft) {
  DemoCopy demo;
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  // Blocks part one's rename, which makes it stop with run-time error 5 and leave that text on the
  // screen for part two.
  demo.Write("qwpart1.dat", "in the way");
  // Both runs get the same state file: the first leaves it behind, the second starts from it.
  const std::map<std::string, std::string> env = {{"VPC_STATE", demo.Path("pc.state")}};
  EXPECT_EQ(demo.Run("qwpart1.exe", {qw::kAccessCodePart1}, env).status, 5);
  EXPECT_TRUE(demo.Has("pc.state"));
  const auto first = demo.TextDump("qwpart1");
  const RunResult r = demo.Run("qwpart2.exe", {}, env);
  EXPECT_EQ(r.status, 199) << r.err;
  // Part two writes at the cursor part one left, below its last line.
  const auto screen = demo.TextDump("qwpart2");
  const auto error = std::find(screen.begin(), screen.end(), "Runtime error 5");
  ASSERT_NE(error, screen.end());
  ASSERT_NE(error + 1, screen.end());
  EXPECT_EQ(*(error + 1), "ACCESS DENIED");
  // The rows above the error must still be those part one left, so part two neither cleared nor
  // scrolled the screen.
  EXPECT_TRUE(std::equal(screen.begin(), error, first.begin()));
}

// A bad state file is reported but not fatal: the run goes on to its usual refusal, on the first
// row of an empty screen.
TEST(MachineRun, ADamagedStateFileGivesAFreshPc) {
  DemoCopy demo;
  demo.Write("pc.state", "garbage");
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  const RunResult r = demo.Run("qwpart1.exe", {}, {{"VPC_STATE", demo.Path("pc.state")}});
  EXPECT_EQ(r.status, 199);
  EXPECT_NE(r.err.find("fresh PC"), std::string::npos) << r.err;
  EXPECT_EQ(demo.TextDump("qwpart1")[0], "ACCESS DENIED");
}

TEST(MachineRun, BadSettingsAreReportedBeforeAnythingRuns) {
  DemoCopy demo;
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  // The code is the right one, so neither the status nor the unchanged name can come from a
  // refusal, which would give 199.
  const RunResult r = demo.Run("qwpart1.exe", {qw::kAccessCodePart1},
                               {{"VPC_MEMORY", "lots"}});
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("VPC_MEMORY"), std::string::npos) << r.err;
  EXPECT_TRUE(demo.Has("qwpart1.exe"));
}

TEST(MachineRun, StartModes) {
  struct Case {
    const char* mode;
    size_t rows;
  };
  // A 50-row start screen keeps its rows, while a start in graphics mode 13h must still end on a
  // text screen of 25.
  for (const Case c : {Case{"3", 25}, Case{"3x50", 50}, Case{"7", 25}, Case{"13", 25}}) {
    DemoCopy demo;
    demo.Rename("qwpart1.dat", "qwpart1.exe");
    const RunResult r = demo.Run("qwpart1.exe", {}, {{"VPC_START_MODE", c.mode}});
    EXPECT_EQ(r.status, 199) << c.mode << r.err;
    const auto screen = demo.TextDump("qwpart1");
    EXPECT_EQ(screen.size(), c.rows) << c.mode;
    ASSERT_FALSE(screen.empty()) << c.mode;
    EXPECT_EQ(screen[0], "ACCESS DENIED") << c.mode;
  }
}

TEST(MachineRun, ASettingsErrorQuotesItsValueOnceShortAndHarmless) {
  // Each value starts with a mark, to count how often it is quoted back.
  const std::string esc = "Zq\x1b]0;x\x07\x1b[2J";
  const std::string huge = "Zq" + std::string(100000, 'A');
  struct Case {
    const char* program;
    const char* setting;
    std::string value;
  };
  // The VPC_KEYS value with three entries has two bad ones, each with its own mark, so a message
  // quoting both would fail the count below.
  const Case cases[] = {
      {"qwpart1.exe", "VPC_DISPLAY", esc},
      {"qwpart1.exe", "VPC_DISPLAY", huge},
      {"qwpart1.exe", "VPC_KEYS", huge + ":Esc"},
      {"qwpart1.exe", "VPC_KEYS", "1:" + huge},
      {"qwpart1.exe", "VPC_KEYS", "1:" + esc},
      {"qwpart1.exe", "VPC_KEYS", "qwpart2@1:Esc " + esc + "@1:Esc 2:" + huge},
      {"qwpart1.exe", "VPC_MEMORY", huge},
      {"qwpart1.exe", "VPC_SOUNDCARD", huge},
      {"qwpart1.exe", "VPC_DUMP_AT", esc},
      {"qwpart1.exe", "VPC_STATE", esc + std::string(100000, 'B')},
      {"qwpart1.exe", "VPC_TRACE", esc},  // made a folder below
      {"qwpart1.exe", "VPC_CAPTURE", "/" + huge},
      {"quimbo", "VPC_DISPLAY", esc},
      {"quimbo", "VPC_KEYS", "1:" + huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.setting + " of " +
                 std::to_string(c.value.size()) + " bytes");
    DemoCopy demo;
    demo.Rename("qwpart1.dat", "qwpart1.exe");
    // Gives the VPC_TRACE case a folder where the trace file should go, so it cannot be opened for
    // writing.
    std::filesystem::create_directory(demo.Path(esc));
    const RunResult r = demo.Run(c.program, {qw::kAccessCodePart1}, {{c.setting, c.value}});
    EXPECT_EQ(r.status, 125);
    ASSERT_FALSE(r.err.empty());
    // The first line break must be the last byte, which makes the message exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_LE(r.err.size(), 120u) << r.err;
    // The cast matters where char is signed: a byte such as 0xC2 would be negative and count as a
    // control character.
    EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end() - 1, [](char ch) {
      return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
    })) << r.err;
    EXPECT_NE(r.err.find(c.setting), std::string::npos) << r.err;
    size_t marks = 0;
    for (size_t at = r.err.find("Zq"); at != std::string::npos; at = r.err.find("Zq", at + 1))
      ++marks;
    // Zero marks would mean the value was not quoted, two that it was repeated.
    EXPECT_EQ(marks, 1u) << r.err;
  }
}
