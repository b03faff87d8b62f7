#include <gtest/gtest.h>

#include <algorithm>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"

TEST(MachineRun, TwoHeadlessRunsWithTheSameSettingsWriteIdenticalTraces) {
  std::string traces[2];
  for (std::string& trace : traces) {
    DemoCopy demo;
    demo.Rename("qwpart1.dat", "qwpart1.exe");
    const RunResult r = demo.Run("qwpart1.exe", {"wrong"}, {{"VPC_KEYS", "0.01:a"}});
    EXPECT_EQ(r.status, 199) << r.err;
    trace = demo.Trace();
  }
  EXPECT_FALSE(traces[0].empty());
  EXPECT_EQ(traces[0].rfind("# qwpart1\n", 0), 0u);
  EXPECT_EQ(traces[0], traces[1]);
}

TEST(MachineRun, ASecondProgramStartsOnTheScreenTheFirstLeft) {
  DemoCopy demo;
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  demo.Write("qwpart1.dat", "in the way");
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
  EXPECT_TRUE(std::equal(screen.begin(), error, first.begin()));
}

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
