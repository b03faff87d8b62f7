// Part one run as the launcher runs it, headless, in scratch copies of the
// demo directory: how each path ends, what stands on its last screen, and
// which names the program files are left with.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"

namespace {

constexpr int kRestart = 199;
const std::string kSquare = "\xE2\x96\xA0";  // character 254 as the dumps write it
const std::string kDots = "\xC2\xB7\xC2\xB7\xC2\xB7";
const std::string kFilesLine =
    "    " + kSquare + " Checking Data Files in the Current Directory. " + kDots;
const std::string kMemoryLine =
    "    " + kSquare + " Checking for Conventional Free Memory.        " + kDots;
const std::string kTaunt = "Trying to CHEAT eh?? ... Buhahahahahhahaha.......";

struct Row {
  int row;  // from 1
  std::string text;
};

// Which name each program file is left with: true for ".dat".
struct Names {
  bool part1_dat, part2_dat;
};

void ExpectNames(const DemoCopy& demo, Names names) {
  EXPECT_EQ(demo.Has("qwpart1.dat"), names.part1_dat);
  EXPECT_EQ(demo.Has("qwpart1.exe"), !names.part1_dat);
  EXPECT_EQ(demo.Has("qwpart2.dat"), names.part2_dat);
  EXPECT_EQ(demo.Has("qwpart2.exe"), !names.part2_dat);
}

void ExpectRows(const std::vector<std::string>& screen, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    ASSERT_GE(screen.size(), static_cast<size_t>(r.row)) << r.text;
    EXPECT_EQ(screen[r.row - 1], r.text) << "row " << r.row;
  }
}

void AppendByte(DemoCopy& demo, const std::string& name) {
  std::ofstream(demo.Path(name), std::ios::binary | std::ios::app) << 'x';
}

// A copy of the demo directory as the launcher leaves it before part one.
struct LaunchedDemo : DemoCopy {
  LaunchedDemo() {
    Rename("qwpart1.dat", "qwpart1.exe");
    Rename("qwpart2.dat", "qwpart2.exe");
  }
  RunResult RunPartOne(const std::string& option, std::map<std::string, std::string> env = {}) {
    std::vector<std::string> args = {qw::kAccessCodePart1};
    if (!option.empty()) args.push_back(option);
    return Run("qwpart1.exe", args, std::move(env));
  }
};

TEST(ShellRun, EndsBeforeTheShow) {
  struct Case {
    const char* what;
    std::string option;
    std::map<std::string, std::string> env;
    std::function<void(DemoCopy&)> prepare;
    int status;
    std::vector<Row> rows;  // of the screen the program ended on
    Names names;
  };
  const Case cases[] = {
      {"help", "/?", {}, nullptr, 0,
       {{1, ""}, {2, " THE QUIMBLEWORTIAN"}, {12, "-ZOMBRIX : Fool Part #2"}, {13, ""}},
       {false, false}},
      {"started from mode 13h", "/?", {{"VPC_START_MODE", "13"}}, nullptr, 0,
       {{2, " THE QUIMBLEWORTIAN"}}, {false, false}},
      {"too little memory", "", {{"VPC_MEMORY", "369999"}}, nullptr, 0,
       {{3, kFilesLine + "Passed Successfully!"},
        {5, kMemoryLine + "Memory Below 370KBs..."},
        {7, "Memory Available = 369999 bytes"},
        {9, "        Forget it better DuDe...."}},
       {false, false}},
      {"a missing picture", "-NANXL", {}, [](DemoCopy& d) { d.Remove("qwdat.003"); }, kRestart,
       {{3, kFilesLine + "ERROR!!!"}, {4, "QWDAT.003 Data File is missing..."}, {5, ""}},
       {false, false}},
      {"no sound configuration", "", {}, [](DemoCopy& d) { d.Remove("MIDAS.CFG"); }, 0,
       {{3, kFilesLine + "1 error(s) found!"},
        {6, "Configuration file not found - please run SETUP.EXE"}},
       {false, false}},
      {"the second font's palette missing", "", {},
       [](DemoCopy& d) { d.Remove("qwdfnt2.000"); }, 2, {}, {false, false}},
      {"a picture one byte long", "", {}, [](DemoCopy& d) { AppendByte(d, "qwdat.001"); },
       kRestart, {{3, kFilesLine + "1 error(s) found!"}, {4, "QWDAT.001 damaged"}, {5, ""}},
       {true, true}},
      {"part one itself one byte long", "", {},
       [](DemoCopy& d) { AppendByte(d, "qwpart1.exe"); }, kRestart,
       {{4, "QWPART1.DAT damaged"}, {5, ""}}, {true, true}},
      {"cheat menu, Esc", "-NANXL", {{"VPC_KEYS", "12:Esc"}}, nullptr, 0,
       {{1, "Sucker!"}, {2, ""}}, {false, false}},
      {"cheat menu, item 4", "-NANXL", {{"VPC_KEYS", "12:Down,Down,Down,Enter"}}, nullptr, 0,
       {{1, "Sucker!"}}, {false, false}},
      {"cheat menu, item 3", "-NANXL", {{"VPC_KEYS", "12:Down,Down,Enter"}}, nullptr, kRestart,
       {{1, "Formatting Hard Disk(s)"}, {2, "100% done..."}}, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LaunchedDemo demo;
    if (c.prepare) c.prepare(demo);
    const RunResult r = demo.RunPartOne(c.option, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    ExpectRows(demo.TextDump("qwpart1"), c.rows);
    ExpectNames(demo, c.names);
  }
}

// The fool options: the announcement on the initialization screen, the
// taunt, the insult, the plasma in its tweaked mode, the restart.
TEST(ShellRun, FoolOptionsRestartAfterThePlasma) {
  for (const std::string option : {"-UNGSSZMB", "-ZOMBRIX"}) {
    SCOPED_TRACE(option);
    LaunchedDemo demo;
    const RunResult r = demo.RunPartOne(option, {{"VPC_DUMP_AT", "7.9,14"}});
    EXPECT_EQ(r.status, kRestart) << r.err;
    ExpectRows(demo.TextDump("qwpart1", "7900"),
               {{4, "    " + kSquare + " Fool Secret Part Activated!!!"}});
    ExpectRows(demo.TextDump("qwpart1", "14000"), {{1, "Die - Lamer"}, {2, ""}});
    // 1000 frames of blocks 7 scan lines high: 57 whole rows and a sliver.
    const std::string trace = demo.Trace();
    size_t plasma_frames = 0;
    for (size_t at = trace.find(" planar320x58 "); at != std::string::npos;
         at = trace.find(" planar320x58 ", at + 1)) {
      ++plasma_frames;
    }
    EXPECT_GE(plasma_frames, 1000u);
    ExpectNames(demo, {false, false});
  }
}

// The announcement comes 1234 ms after the memory verdict for "-ZOMBRIX",
// 1000 ms for the others; its text 2000 ms after its square.
TEST(ShellRun, AnnouncementWaits) {
  struct Case {
    std::string option, text;
    double wait_ms;
  };
  const Case cases[] = {{"-ZOMBRIX", "Fool Secret Part Activated!!!", 1234},
                        {"-UNGSSZMB", "Fool Secret Part Activated!!!", 1000},
                        {"-NANXL", "Secret Cheat Menu Activated!!!", 1000}};
  std::string at;
  std::vector<int> times;
  // Around the memory verdict (3 s in), the square and the text.
  for (int from : {2800, 3800, 5800}) {
    for (int ms = from; ms <= from + 800; ms += 20) {
      times.push_back(ms);
      at += (at.empty() ? "" : ",") + std::to_string(ms / 1000.0);
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    LaunchedDemo demo;
    // Esc in the menu ends the cheat option's run before the show.
    demo.RunPartOne(c.option, {{"VPC_DUMP_AT", at}, {"VPC_KEYS", "12:Esc"}});
    auto first = [&](const std::string& row4, int row) {
      for (int ms : times) {
        const auto screen = demo.TextDump("qwpart1", std::to_string(ms));
        if (screen.size() >= 5 && screen[row - 1].rfind(row4, 0) == 0) return ms;
      }
      return -1;
    };
    const int verdict = first(kMemoryLine + "Passed Successfully!", 5);
    const int square = first("    " + kSquare, 4);
    const int text = first("    " + kSquare + " " + c.text, 4);
    ASSERT_GT(verdict, 0);
    EXPECT_NEAR(square - verdict, c.wait_ms, 20);
    EXPECT_NEAR(text - square, 2000, 20);
  }
}

// Only parameter 2 is the option: one given later changes nothing, and the
// show plays to its end as without an option.
TEST(ShellRun, AnOptionAfterParameterTwoIsIgnored) {
  for (const char* later : {"/?", "-ZOMBRIX", "-NANXL"}) {
    SCOPED_TRACE(later);
    LaunchedDemo demo;
    const RunResult r = demo.Run("qwpart1.exe", {qw::kAccessCodePart1, "-nanxl", later});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto screen = demo.TextDump("qwpart1");
    ASSERT_EQ(screen.size(), 25u);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen[row - 1], "") << row;
    ExpectNames(demo, {true, false});
  }
}

// Without an option the checked screen stands 2000 ms after the memory
// verdict, fades out, and the fake crash's digits follow in mode 13h with
// nothing shown in between.
TEST(ShellRun, TheCheckedScreenStandsTwoSecondsThenFadesIntoTheCrash) {
  LaunchedDemo demo;
  const RunResult r = demo.RunPartOne("");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<TraceLine> frames = ParseTrace(demo.Trace(), "qwpart1");
  // The frames that showed a new text picture, up to the first in 13h.
  std::vector<TraceLine> changes;
  size_t graphics = 0;
  for (; graphics < frames.size() && frames[graphics].mode != "13h"; ++graphics) {
    if (changes.empty() || frames[graphics].hash != changes.back().hash) {
      changes.push_back(frames[graphics]);
    }
  }
  ASSERT_LT(graphics, frames.size());
  const double frame_ms = 1000.0 / 70.086;
  // The title screen, its file verdict, the memory line, the memory verdict,
  // then the fade, each of its steps a new picture.
  ASSERT_GE(changes.size(), 4u + 60);
  size_t verdict = 0;
  while (verdict < changes.size() && changes[verdict].ms < 3000) ++verdict;
  ASSERT_LT(verdict + 1, changes.size());
  EXPECT_LT(changes[verdict].ms - 3000, frame_ms);
  const TraceLine& fading = changes[verdict + 1];
  EXPECT_NEAR(fading.ms - changes[verdict].ms, 2000, frame_ms);
  // Every frame of the fade shows a darker picture, and the digits come
  // right after its last step.
  EXPECT_EQ(static_cast<int>(changes.size() - (verdict + 1)),
            frames[graphics - 1].frame - fading.frame + 1);
  EXPECT_NEAR(frames[graphics].ms - fading.ms, 64 * frame_ms, 1.5 * frame_ms);
}

TEST(ShellRun, JustEnoughMemoryWarnsAndPlaysTheShow) {
  LaunchedDemo demo;
  const RunResult r = demo.RunPartOne("", {{"VPC_MEMORY", "370000"}, {"VPC_DUMP_AT", "4.5"}});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectRows(demo.TextDump("qwpart1", "4500"),
             {{5, kMemoryLine + "Memory Below 420KBs..."},
              {6, ""},
              {7, "Memory Available = 370000 bytes"}});
  ExpectNames(demo, {true, false});
}

TEST(ShellRun, CheatMenuOnFiftyRowsDoesNotScroll) {
  LaunchedDemo demo;
  const RunResult r =
      demo.RunPartOne("-NANXL", {{"VPC_START_MODE", "3x50"}, {"VPC_DUMP_AT", "11"},
                                 {"VPC_KEYS", "12:Esc"}});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto menu = demo.TextDump("qwpart1", "11000");
  ASSERT_EQ(menu.size(), 50u);
  EXPECT_EQ(menu[24].find("The Quimblewortian - Cheat Menu"), 25u);
  EXPECT_EQ(menu[1], std::string(26, ' ') + " .^.      L A M E R      .^.");
  for (int row = 26; row <= 50; ++row) EXPECT_EQ(menu[row - 1], "") << row;
}

// The screen a whole show ends on: the start-up text screen the last
// effect cleared, with nothing written on it.
std::vector<Row> BlankScreen() {
  std::vector<Row> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back({row, ""});
  return rows;
}

// Whole runs through the launcher, with each option and without.
TEST(ShellRun, WholeRunsThroughQuimbo) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    int status;
    bool part_two_ran;
    Names names;  // the launcher takes back any ".exe" name a part left
    std::vector<Row> part_one_rows;  // of part one's last screen
  };
  const Case cases[] = {
      // Keys typed before the first effect are dropped by it.
      {"no option", {}, "qwpart1@1:a,Down qwpart1@15:x", 0, true, {true, true}, BlankScreen()},
      {"an option word in lower case", {"-nanxl"}, "", 0, true, {true, true}, BlankScreen()},
      {"cheat menu, item 1", {"-NANXL"}, "qwpart1@12:Enter", 0, true, {true, true},
       BlankScreen()},
      {"help", {"/?"}, "", 0, true, {true, true}, {{2, " THE QUIMBLEWORTIAN"}}},
      {"fool part 1", {"-UNGSSZMB"}, "", kRestart, false, {true, true}, {}},
      {"fool part 2", {"-ZOMBRIX"}, "", kRestart, false, {true, true}, {}},
      {"cheat menu, item 2", {"-NANXL"}, "qwpart1@12:Down,Enter", kRestart, false,
       {true, true}, {}},
      {"cheat menu, item 3", {"-NANXL"}, "qwpart1@12:Down,Down,Enter", kRestart, false,
       {true, true}, {{1, "Formatting Hard Disk(s)"}}},
      // Part two renames itself before it sees the option and ends.
      {"cheat menu, Esc", {"-NANXL"}, "qwpart1@12:Esc", 0, true, {true, true},
       {{1, "Sucker!"}}},
      {"Esc in the effect chain", {}, "qwpart1@100:Esc", kRestart, false, {true, true},
       {{1, kTaunt}, {2, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    std::map<std::string, std::string> env;
    if (!c.keys.empty()) env["VPC_KEYS"] = c.keys;
    const RunResult r = demo.Run("quimbo", c.args, env);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string trace = demo.Trace();
    EXPECT_NE(trace.find("# qwpart1\n"), std::string::npos);
    EXPECT_EQ(trace.find("# qwpart2\n") != std::string::npos, c.part_two_ran);
    ExpectNames(demo, c.names);
    ExpectRows(demo.TextDump("qwpart1"), c.part_one_rows);
  }
}

}  // namespace
