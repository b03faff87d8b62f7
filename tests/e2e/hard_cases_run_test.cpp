// The programs headless in the cases a careful DOS program survives: a
// monochrome start, and run-time error stops while a picture is up.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"
#include "tests/host/test_files.h"

namespace {

using vpc::host::testing::Picture;
using vpc::host::testing::ReadPng;

RunResult RunPart(DemoCopy& demo, int part, std::map<std::string, std::string> env) {
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  return part == 1 ? demo.Run("qwpart1.exe", {qw::kAccessCodePart1}, std::move(env))
                   : demo.Run("qwpart2.exe", {qw::kAccessCodePart2}, std::move(env));
}

TEST(HardCasesRun, PartOnePlaysToItsEndFromTheMonochromeMode) {
  DemoCopy demo;
  const RunResult r = RunPart(demo, 1, {{"VPC_START_MODE", "7"}, {"VPC_DUMP_AT", "1"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The initialization screen, a second in, on the monochrome display:
  // the text is where mode 7 shows it, in shades of one colour.
  const std::vector<std::string> screen = demo.TextDump("qwpart1", "1000");
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_NE(screen[0].find("The Quimblewortian  -  Initialization Screen"), std::string::npos)
      << screen[0];
  const Picture shot = ReadPng(demo.Path("dump/qwpart1/1000.png"));
  ASSERT_TRUE(shot.ok);
  std::set<uint32_t> shades;
  for (uint32_t p : shot.pixels) {
    const uint32_t r8 = p >> 16, g8 = (p >> 8) & 0xFF, b8 = p & 0xFF;
    ASSERT_TRUE(r8 == g8 && g8 == b8) << std::hex << p << " is not a grey";
    shades.insert(p);
  }
  EXPECT_GE(shades.size(), 2u);
  // The whole show ran: the effects' graphics modes came and went.
  const std::vector<TraceLine> lines = ParseTrace(demo.Trace(), "qwpart1");
  std::set<std::string> modes;
  for (const TraceLine& t : lines) modes.insert(t.mode);
  EXPECT_TRUE(modes.count("13h")) << "no effect ran";
  EXPECT_EQ(lines.back().mode.rfind("text", 0), 0u) << lines.back().mode;
}

}  // namespace
