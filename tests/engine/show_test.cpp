// The show engine played by a fake launcher: each "part" it is asked to
// run boots a virtual PC on the machine state the show carries, writes
// its lines on the text screen, leaves its state, takes its ".dat" name
// back (or not) and ends with the status its script gives.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/program_names.h"
#include "engine/show.h"
#include "rtl/console.h"
#include "vpc/bios.h"
#include "vpc/exit_status.h"
#include "vpc/machine.h"
#include "vpc/machine_state.h"

namespace fs = std::filesystem;
using engine::Step;

namespace {

// What a fake part is to do. The defaults make an orderly part: it writes nothing, takes its name
// back and ends with status 0 after two virtual seconds. The table in
// APartsOwnWordsForItsEndAreToldOnce fills the fields by position, so their order matters.
struct PartScript {
  int status = 0;
  bool renames_itself = true;          // as a part does early in its run
  bool clears_the_screen = false;      // sets its text mode afresh first
  std::vector<std::string> writes;     // lines it writes on its screen
  std::vector<std::string> reports;    // what it tells the launcher of its end
  uint64_t virtual_ns = 2000000000;    // how long it ran
};

// One part as it was started, kept for the checks after the show.
struct PartRun {
  Step step;
  std::set<std::string> files;  // the demo folder while it ran
};

// A test sets settings_ and scripts_, calls Play() and then looks at runs_, messages_,
// prompt_status_ and the demo folder. Each Play() makes a new Show, but the records and the state
// file stay, so a test that plays several times must clear what it compares.
class ShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose into this array, so it cannot be a string constant.
    char pattern[] = "/tmp/qwengine-XXXXXX";
    top_ = mkdtemp(pattern);
    demo_ = top_ / "demo";
    fs::create_directory(demo_);
    Put("qwpart1.dat", "part one's program");
    Put("qwpart2.dat", "part two's program");
    settings_.demo_folder = demo_;
    // Kept beside the demo folder, not in it, so that Files() sees just the programs.
    settings_.state_file = top_ / "machine.state";
  }
  void TearDown() override { fs::remove_all(top_); }

  void Put(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(demo_ / name, std::ios::binary) << content;
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(demo_)) names.insert(entry.path().filename());
    return names;
  }

  // What the part of `step` does on its own PC.
  engine::PartEnd Perform(const Step& step) {
    // Noted before the part does anything, so the names are those the show prepared, not those the
    // part leaves.
    runs_.push_back({step, Files()});
    // A part without a script gets a default one here.
    const PartScript script = scripts_[step.part->name];
    vpc::MachineConfig config;
    config.program = step.part->name;
    config.directory = demo_.string();
    auto pc = std::make_unique<vpc::Machine>(std::move(config));
    {
      // The BIOS and console calls below name no machine; they act on the current one, which is
      // this PC until the block ends.
      vpc::CurrentMachine current(*pc);
      vpc::bios::PowerOn(3, false);
      std::vector<uint8_t> body;
      std::string why;
      // Without a state to read the part goes on from the fresh power-on. With one, it starts on
      // what the part before left, its screen lines included.
      if (vpc::ReadStateFile(settings_.state_file.string(), &body, &why)) {
        vpc::StateReader in(std::move(body));
        EXPECT_TRUE(pc->LoadState(in));
      }
      // Must come after the load: it wipes the lines that came with the state, and the part writes
      // from the top row again.
      if (script.clears_the_screen) vpc::bios::SetVideoMode(3);
      for (const std::string& line : script.writes) rtl::console::WriteLine(line);
      vpc::StateWriter out;
      pc->SaveState(out);
      // PartEnd has no field for the screen, so the lines a part wrote reach the show through this
      // file.
      EXPECT_TRUE(vpc::WriteStateFile(settings_.state_file.string(), out, &why)) << why;
    }
    // Moves "qwpart1.exe" back to "qwpart1.dat". A rename replaces a file already there, so a test
    // that has both names must turn this off.
    if (script.renames_itself) fs::rename(demo_ / step.program, demo_ / (std::string(step.part->name) + ".dat"));
    engine::PartEnd end;
    end.status = script.status;
    end.virtual_ns = script.virtual_ns;
    // An empty stop_after_ matches neither part.
    end.launcher_stopped = stop_after_ == step.part->name;
    end.reports = script.reports;
    return end;
  }

  // Plays the show to its end; the launcher's status.
  int Play() {
    engine::Show show(settings_);
    // The longest run is part one, part two, the prompt and the end, four steps. The limit turns a
    // show that keeps asking into a failed test instead of a hang.
    for (int steps = 0; steps < 8; ++steps) {
      const Step step = show.Next();
      // Gathered before the switch, so that the messages that come with the end are kept too.
      messages_.insert(messages_.end(), step.messages.begin(), step.messages.end());
      switch (step.kind) {
        case Step::Kind::kRunPart:
          show.PartEnded(Perform(step));
          break;
        case Step::Kind::kPrompt:
          // The status handed to the prompt is noted, then the prompt counts as over at once.
          prompt_status_.push_back(step.status);
          show.PromptEnded();
          break;
        case Step::Kind::kEnd:
          return step.status;
      }
    }
    ADD_FAILURE() << "the show never ended";
    return -1;
  }

  std::vector<std::string> Programs() const {
    std::vector<std::string> programs;
    for (const PartRun& run : runs_) programs.push_back(run.step.program);
    return programs;
  }

  fs::path top_, demo_;
  engine::ShowSettings settings_;
  std::map<std::string, PartScript> scripts_;
  std::string stop_after_;  // the launcher gets a stop signal during this part
  std::vector<PartRun> runs_;
  std::vector<std::string> messages_;
  std::vector<int> prompt_status_;
};

// The names between shows. A part bears ".exe" just for the show, and most tests check that it
// ends back here.
const std::set<std::string> kAtRest = {"qwpart1.dat", "qwpart2.dat"};

// ---- the sequence ----------------------------------------------------------------

TEST_F(ShowTest, PlaysPartOneThenPartTwoEachUnderItsExeNameWithItsCodeAndTheOption) {
  settings_.option = "-ZOMBRIX";
  EXPECT_EQ(Play(), 0);
  ASSERT_EQ(Programs(), (std::vector<std::string>{"qwpart1.exe", "qwpart2.exe"}));
  // The part's own code comes first and the user's option after it.
  EXPECT_EQ(runs_[0].step.args, (std::vector<std::string>{engine::kPartOne.code, "-ZOMBRIX"}));
  EXPECT_EQ(runs_[1].step.args, (std::vector<std::string>{engine::kPartTwo.code, "-ZOMBRIX"}));
  // Part one looks for both programs under their ".exe" names.
  EXPECT_EQ(runs_[0].files, (std::set<std::string>{"qwpart1.exe", "qwpart2.exe"}));
  // Part one has taken its ".dat" name back by itself, while part two still waits under ".exe".
  EXPECT_EQ(runs_[1].files, (std::set<std::string>{"qwpart1.dat", "qwpart2.exe"}));
  EXPECT_EQ(Files(), kAtRest);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ShowTest, WithoutAnOptionEachPartGetsItsCodeAlone) {
  EXPECT_EQ(Play(), 0);
  ASSERT_EQ(runs_.size(), 2u);
  // An unset option adds no argument, not even an empty one.
  EXPECT_EQ(runs_[0].step.args, std::vector<std::string>{engine::kPartOne.code});
  EXPECT_EQ(runs_[1].step.args, std::vector<std::string>{engine::kPartTwo.code});
  EXPECT_NE(std::string(engine::kPartOne.code), engine::kPartTwo.code);
}

TEST_F(ShowTest, AStepAskedForAgainIsTheSameAndRenamesNothingMore) {
  // Leaves "qwpart2.exe" as the sole file, as if an earlier show had been cut short and part one's
  // program lost.
  fs::remove(demo_ / "qwpart2.dat");
  Put("qwpart2.exe", "part two's program");
  fs::remove(demo_ / "qwpart1.dat");
  engine::Show show(settings_);
  const Step first = show.Next();
  // Part one's program is missing: the show cannot start, and says so once.
  ASSERT_EQ(first.kind, Step::Kind::kEnd);
  EXPECT_EQ(first.messages.size(), 1u);
  // Asking again after the end gives the same status, but the message is not told a second time.
  const Step again = show.Next();
  EXPECT_EQ(again.kind, Step::Kind::kEnd);
  EXPECT_EQ(again.status, first.status);
  EXPECT_TRUE(again.messages.empty());

  Put("qwpart1.dat", "part one's program");
  engine::Show second(settings_);
  const Step run = second.Next();
  ASSERT_EQ(run.kind, Step::Kind::kRunPart);
  // PartEnded() was not called in between, so the show has not moved on and must not rename again.
  const Step repeated = second.Next();
  EXPECT_EQ(repeated.kind, Step::Kind::kRunPart);
  EXPECT_EQ(repeated.program, run.program);
  EXPECT_EQ(repeated.args, run.args);
  EXPECT_EQ(Files(), (std::set<std::string>{"qwpart1.exe", "qwpart2.exe"}));
}

TEST_F(ShowTest, PartTwoAloneLeavesPartOneAtRest) {
  settings_.part_two_only = true;
  // Shows that part two's status becomes the show's own, and that its message has no remark on a
  // part that is not started.
  scripts_["qwpart2"].status = 3;
  EXPECT_EQ(Play(), 3);
  ASSERT_EQ(Programs(), std::vector<std::string>{"qwpart2.exe"});
  EXPECT_EQ(runs_[0].files, (std::set<std::string>{"qwpart1.dat", "qwpart2.exe"}));
  EXPECT_EQ(messages_, std::vector<std::string>{"part two ended with an error (status 3)"});
}

// ---- why a part's end stops the show ---------------------------------------------

struct StopCase {
  // The status a part ends with, and the words expected between "part one" or "part two" and the
  // status in brackets.
  int status;
  const char* reason;  // "" when part two follows
};

// ShowTest is already a gtest Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in Test a second time.
class StopReasons : public ShowTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopReasons, PartOnesEndDecidesWhetherPartTwoRuns) {
  const StopCase c = GetParam();
  scripts_["qwpart1"].status = c.status;
  const int status = Play();
  EXPECT_EQ(Files(), kAtRest);
  // Status 0 is the one case here that lets part two run; its default script then ends with 0 as
  // well.
  if (*c.reason == '\0') {
    EXPECT_EQ(Programs(), (std::vector<std::string>{"qwpart1.exe", "qwpart2.exe"}));
    EXPECT_EQ(status, 0);
    return;
  }
  EXPECT_EQ(Programs(), std::vector<std::string>{"qwpart1.exe"});
  EXPECT_EQ(status, c.status);
  // With status 137 the line reads "part one was killed by signal 9 (status 137); part two is not
  // started".
  EXPECT_EQ(messages_, std::vector<std::string>{"part one " + std::string(c.reason) + " (status " +
                                                std::to_string(c.status) +
                                                "); part two is not started"});
}

TEST_P(StopReasons, PartTwosEndIsToldTheSameWay) {
  const StopCase c = GetParam();
  // Part one keeps its default script and ends with 0, so part two is reached in each case.
  scripts_["qwpart2"].status = c.status;
  EXPECT_EQ(Play(), c.status);
  EXPECT_EQ(Programs().size(), 2u);
  if (*c.reason == '\0') {
    EXPECT_TRUE(messages_.empty());
    return;
  }
  EXPECT_EQ(messages_, std::vector<std::string>{"part two " + std::string(c.reason) +
                                                " (status " + std::to_string(c.status) + ")"});
}

// 128 + n stands for signal n, from 129 for signal 1 to 192 for signal 64. The neighbours 128 and
// 193 check both edges of that range and count as plain errors.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StopReasons,
    ::testing::Values(StopCase{0, ""}, StopCase{199, "restarted the machine"},
                      StopCase{198, "was ended by closing its window"},
                      StopCase{137, "was killed by signal 9"},
                      StopCase{129, "was killed by signal 1"},
                      StopCase{192, "was killed by signal 64"},
                      StopCase{193, "ended with an error"}, StopCase{2, "ended with an error"},
                      StopCase{124, "waited an hour of virtual time for a key that no VPC_KEYS "
                                    "item types"},
                      StopCase{128, "ended with an error"}),
    [](const ::testing::TestParamInfo<StopCase>& info) {
      // The status makes the test's name, so each status may stand in the list once.
      return "Status" + std::to_string(info.param.status);
    });

TEST_F(ShowTest, AStoppedLauncherEndsTheShowQuietlyWithBothNamesBack) {
  stop_after_ = "qwpart1";
  // 143, the status of a part ended by signal 15. Without stop_after_ this would be told as a
  // kill; here the launcher was told to stop, so nothing is said.
  scripts_["qwpart1"].status = 128 + 15;
  scripts_["qwpart1"].renames_itself = false;
  // Turned on to show that a stopped launcher skips the prompt even where it could show one.
  settings_.prompt = true;
  EXPECT_EQ(Play(), 143);
  EXPECT_EQ(Programs(), std::vector<std::string>{"qwpart1.exe"});
  // The part did not rename itself, so it is the show that put back both names, also that of part
  // two, which did not run.
  EXPECT_EQ(Files(), kAtRest);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(prompt_status_.empty());
}

// ---- what a part left on its screen ------------------------------------------------

TEST_F(ShowTest, TheLinesAPartWroteAreToldNamedByThePart) {
  // The line on the screen is told first, under the part's name, and the reason for the end
  // follows it.
  scripts_["qwpart1"].writes = {"ACCESS DENIED"};
  scripts_["qwpart1"].status = 199;
  scripts_["qwpart1"].renames_itself = false;
  EXPECT_EQ(Play(), 199);
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "part one: ACCESS DENIED",
                           "part one restarted the machine (status 199); part two is not started"}));
  EXPECT_EQ(Files(), kAtRest);
}

TEST_F(ShowTest, PartTwoIsNotBlamedForWhatPartOneLeftOnTheScreen) {
  // Part two loads this screen and adds its own line below, so both lines stand there when it
  // ends; each must be told once, under the part that wrote it.
  scripts_["qwpart1"].writes = {"left by   part one"};
  scripts_["qwpart2"].writes = {"Runtime error 2"};
  scripts_["qwpart2"].status = 2;
  scripts_["qwpart2"].renames_itself = false;
  EXPECT_EQ(Play(), 2);
  // The blanks stand as they stood on the screen.
  EXPECT_EQ(messages_, (std::vector<std::string>{"part one: left by   part one",
                                                 "part two: Runtime error 2",
                                                 "part two ended with an error (status 2)"}));
}

TEST_F(ShowTest, PartTwosOrderlyEndIsTheShowNotAMessage) {
  // Its whole length, or ended early by Esc on the closing screen.
  for (const uint64_t ran : {engine::UninterruptedLengths("")->part_two_ns, uint64_t{200000000000}}) {
    SCOPED_TRACE(ran);
    // Messages pile up over several plays, and the check below is for this one alone.
    messages_.clear();
    scripts_["qwpart2"].writes = {"Thanks for watching"};
    scripts_["qwpart2"].virtual_ns = ran;
    EXPECT_EQ(Play(), 0);
    EXPECT_TRUE(messages_.empty());
  }
}

TEST_F(ShowTest, AFailureInBothPartsFailsTheShowAndIsToldOnce) {
  // Part two sets its mode afresh and writes the same line in the same
  // row: the screen cannot tell it from what part one left.
  for (const char* part : {"qwpart1", "qwpart2"}) {
    // With the mode set afresh both parts write in the top row, so the two screens end up the
    // same.
    scripts_[part].clears_the_screen = true;
    scripts_[part].writes = {"MIDAS Error: Sound Device hardware failure"};
  }
  // Both parts end with status 0, so the fault is known from what was written, not from a status.
  EXPECT_EQ(Play(), vpc::kShowFaultExitCode);
  ASSERT_EQ(Programs().size(), 2u);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_[0], "part one: MIDAS Error: Sound Device hardware failure");
  // rfind from position 0 finds just a match at the very start, so this asks that no message
  // begins with "part two".
  for (const std::string& m : messages_) EXPECT_EQ(m.rfind("part two", 0), std::string::npos) << m;
}

// What a part tells the launcher of its end is said once: in place of the
// screen's line it repeats (with what failed after it), after the lines
// where the screen has none (a picture, or the same line left by part
// one), in place of the launcher's guess for an end no screen shows.
TEST_F(ShowTest, APartsOwnWordsForItsEndAreToldOnce) {
  const std::string folder = demo_.string();
  const std::string midas = "MIDAS Error: Sound Device hardware failure";
  // One show: the two scripts, the status it must end with and the messages it must give, in
  // order.
  struct Case {
    const char* what;
    PartScript one, two;
    int status;
    std::vector<std::string> told;
  };
  // A script's values are status, renames_itself, clears_the_screen, writes and reports. In the
  // first case the report repeats the screen's line with more detail and replaces it. In the
  // fourth the report takes the place of the reason, and the text on the screen is not told. In
  // the last the escape byte comes out as "?".
  const Case cases[] = {
      {"a run-time error on the text screen",
       {2, false, false, {"Runtime error 2"}, {"Runtime error 2: open A.FNT: file not found"}},
       {},
       2,
       {"part one: Runtime error 2: open A.FNT: file not found",
        "part one ended with an error (status 2); part two is not started"}},
      {"a run-time error over a picture",
       {},
       {2, false, false, {}, {"Runtime error 2: open A.FNT: file not found"}},
       2,
       {"part two: Runtime error 2: open A.FNT: file not found",
        "part two ended with an error (status 2)"}},
      {"the kit's error in both parts, the second on the first's row",
       {0, true, true, {midas}, {midas}},
       {0, true, true, {midas}, {midas}},
       vpc::kShowFaultExitCode,
       {"part one: " + midas, "part one: MIDAS.CFG names a sound device, the virtual PC has a "
                              "Sound Blaster 16 (VPC_SOUNDCARD=sb16, the default)",
        "part one: run " + folder + "/setup --device=sb16", "part two: " + midas,
        "part two: MIDAS.CFG names a sound device, the virtual PC has a Sound Blaster 16 "
        "(VPC_SOUNDCARD=sb16, the default)",
        "part two: run " + folder + "/setup --device=sb16"}},
      {"an hour waited on a status port",
       {124, false, false, {"the cheat menu"}, {"waited an hour of virtual time polling 3BAh"}},
       {},
       124,
       {"part one waited an hour of virtual time polling 3BAh (status 124); part two is not "
        "started"}},
      {"a control byte in what a part said",
       {},
       {2, false, false, {}, {"Runtime error 2: open \x1b[2J: file not found"}},
       2,
       {"part two: Runtime error 2: open ?[2J: file not found",
        "part two ended with an error (status 2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    // Otherwise part one would start on the screen of the case before.
    fs::remove(settings_.state_file);
    for (const char* name : {"qwpart1.exe", "qwpart2.exe"}) {
      // The first seven characters are the name without its ending, "qwpart1" or "qwpart2".
      if (fs::exists(demo_ / name))
        fs::rename(demo_ / name, demo_ / (std::string(name, 7) + ".dat"));
    }
    scripts_["qwpart1"] = c.one;
    scripts_["qwpart2"] = c.two;
    EXPECT_EQ(Play(), c.status);
    EXPECT_EQ(messages_, c.told);
  }
}

TEST_F(ShowTest, APartTwoThatWroteNothingIsNotBlamedForPartOnesFailure) {
  scripts_["qwpart1"].writes = {"Configuration file not found - please run SETUP.EXE"};
  // Part one ended with status 0, but the failure on its screen makes the whole show fail. Part
  // two inherits that line and must not be charged with it.
  EXPECT_EQ(Play(), vpc::kShowFaultExitCode);
  for (const std::string& m : messages_) EXPECT_EQ(m.rfind("part two", 0), std::string::npos) << m;
}

TEST_F(ShowTest, PartTwoEndingOnAFailureWithStatusZeroSaysWhatItWroteAndFails) {
  scripts_["qwpart2"].writes = {"MIDAS Error: Configuration file not found"};
  // One second and a failure on the screen, against the long runs of
  // PartTwosOrderlyEndIsTheShowNotAMessage, whose last line is not told.
  scripts_["qwpart2"].virtual_ns = 1000000000;
  EXPECT_EQ(Play(), vpc::kShowFaultExitCode);
  const std::string folder = demo_.string();
  // The second line is the launcher's advice. It fits because the demo folder holds the two
  // programs and no MIDAS.CFG.
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "part two: MIDAS Error: Configuration file not found",
                           "part two: no MIDAS.CFG in " + folder + ": run " + folder +
                               "/setup to make one"}));
}

TEST_F(ShowTest, AKilledPartIsNotQuotedFromItsScreen) {
  scripts_["qwpart1"].writes = {"half a line"};
  // For a kill the reason is the one message; "half a line" stays untold, unlike the line of a
  // part that ended by itself.
  scripts_["qwpart1"].status = 128 + 9;
  EXPECT_EQ(Play(), 137);
  EXPECT_EQ(messages_, std::vector<std::string>{
                           "part one was killed by signal 9 (status 137); part two is not started"});
}

// ---- the renames -------------------------------------------------------------------

TEST_F(ShowTest, AMissingProgramStopsTheShowBeforeAnyPartAndRenamesNothing) {
  fs::remove(demo_ / "qwpart2.dat");
  EXPECT_EQ(Play(), 1);
  EXPECT_TRUE(runs_.empty());
  // Part one's program was there and still has its ".dat" name, so both are looked for before
  // either is renamed.
  EXPECT_EQ(Files(), std::set<std::string>{"qwpart1.dat"});
  ASSERT_EQ(messages_.size(), 1u);
  // The missing file is named as missing, with the folder it is missing from.
  EXPECT_EQ(messages_[0].rfind("qwpart2.dat is missing from the demo folder /", 0), 0u)
      << messages_[0];
}

TEST_F(ShowTest, AnExeLeftByAnEarlierStopIsUsedAsItIs) {
  // The state after a show that was cut short: "qwpart1.exe" is there and its ".dat" is not, which
  // must not count as missing.
  fs::rename(demo_ / "qwpart1.dat", demo_ / "qwpart1.exe");
  EXPECT_EQ(Play(), 0);
  EXPECT_EQ(runs_[0].files, (std::set<std::string>{"qwpart1.exe", "qwpart2.exe"}));
  // The names are right again after the run, so the earlier stop leaves no trace.
  EXPECT_EQ(Files(), kAtRest);
}

TEST_F(ShowTest, ADatInTheWayIsNotOverwritten) {
  // The fake part's own rename would replace the ".dat" and so spoil the case.
  scripts_["qwpart1"].renames_itself = false;
  Put("qwpart1.exe", "someone's copy");
  Put("qwpart1.dat", "part one's program");
  EXPECT_EQ(Play(), 0);
  EXPECT_EQ(messages_, std::vector<std::string>{"qwpart1.exe stays as it is: qwpart1.dat is in its way"});
  // Both of part one's files outlive the show; the one sign of the clash is the message.
  EXPECT_EQ(Files(), (std::set<std::string>{"qwpart1.dat", "qwpart1.exe", "qwpart2.dat"}));
}

TEST_F(ShowTest, MendingTakesBackOnlyAnExeWithoutItsDat) {
  fs::rename(demo_ / "qwpart1.dat", demo_ / "qwpart1.exe");
  Put("qwpart2.exe", "someone's copy");
  std::vector<std::string> said;
  // Called without a show. Part one has just an ".exe" and gets its name back; part two has both
  // names, so its files stay as they are, and here nothing is said about it.
  engine::MendNames(demo_, &said);
  EXPECT_TRUE(said.empty());
  EXPECT_EQ(Files(), (std::set<std::string>{"qwpart1.dat", "qwpart2.dat", "qwpart2.exe"}));
}

// ---- the prompt and the progress line ----------------------------------------------

TEST_F(ShowTest, ThePromptFollowsTheLastPartWhenTheLauncherCanShowIt) {
  settings_.prompt = true;
  // Status 199 stops the show after part one, so the prompt can follow either part. It is handed
  // the status, and the show still ends with it.
  scripts_["qwpart1"].status = 199;
  EXPECT_EQ(Play(), 199);
  EXPECT_EQ(prompt_status_, std::vector<int>{199});
}

TEST_F(ShowTest, NoPromptAfterAClosedWindowWithoutAPartOrWithoutAWindow) {
  settings_.prompt = true;
  scripts_["qwpart2"].status = 198;
  EXPECT_EQ(Play(), 198);
  EXPECT_TRUE(prompt_status_.empty());

  // No part can run now, so there is no screen for a prompt to follow, although the setting is
  // still on.
  fs::remove(demo_ / "qwpart1.dat");
  EXPECT_EQ(Play(), 1);
  EXPECT_TRUE(prompt_status_.empty());

  Put("qwpart1.dat", "part one's program");
  scripts_["qwpart2"].status = 0;
  // An orderly end of both parts brings no prompt either when the launcher cannot show one.
  settings_.prompt = false;
  EXPECT_EQ(Play(), 0);
  EXPECT_TRUE(prompt_status_.empty());
}

// A part killed by a signal ends the show at once, in a window too: who
// sent the signal wants the show over, not waiting at a prompt for a key.
TEST_F(ShowTest, NoPromptAfterAPartKilledByASignal) {
  settings_.prompt = true;
  for (const char* part : {"qwpart1", "qwpart2"}) {
    for (const int signal : {SIGHUP, SIGINT, SIGKILL, SIGTERM}) {
      SCOPED_TRACE(std::string(part) + " killed by signal " + std::to_string(signal));
      // Drops the script of the round before; otherwise part one would still be killed when it is
      // part two's turn.
      scripts_.clear();
      scripts_[part].status = vpc::SignalExitCode(signal);
      scripts_[part].renames_itself = false;  // killed before it could
      messages_.clear();
      prompt_status_.clear();
      EXPECT_EQ(Play(), vpc::SignalExitCode(signal));
      EXPECT_TRUE(prompt_status_.empty());
      // The killed part did not take its name back, so the show has to do it.
      EXPECT_EQ(Files(), kAtRest);
      // The kill is told once, with nothing from the screen and no second message at the end.
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_NE(messages_[0].find("was killed by signal " + std::to_string(signal)),
                std::string::npos)
          << messages_[0];
    }
  }
}

TEST_F(ShowTest, TheShowsLengthIsKnownOnAKnownMachineWithoutAnOption) {
  const auto lengths = engine::UninterruptedLengths("pentium");
  ASSERT_TRUE(lengths.has_value());
  settings_.machine = "pentium";
  settings_.keys_typed = true;
  // Far shorter than the known length, so that the two totals below differ clearly.
  scripts_["qwpart1"].virtual_ns = 1234;
  EXPECT_EQ(Play(), 0);
  ASSERT_EQ(runs_.size(), 2u);
  // Before part one runs, the total is the sum of both known lengths.
  EXPECT_EQ(runs_[0].step.total_ns, lengths->part_one_ns + lengths->part_two_ns);
  // Part two's share counts part one as long as it really ran.
  EXPECT_EQ(runs_[1].step.total_ns, 1234 + lengths->part_two_ns);
  // True with keys_typed set; the next test leaves that setting alone and expects false.
  EXPECT_TRUE(runs_[0].step.bound);
}

TEST_F(ShowTest, AnOptionOrAnUnknownMachineLeavesTheLengthOpen) {
  settings_.option = "-NANXL";
  EXPECT_EQ(Play(), 0);
  ASSERT_EQ(runs_.size(), 2u);
  // With an option part one's length cannot be foretold. Once it has ended, its real length is
  // known, so part two's step has a total again.
  EXPECT_FALSE(runs_[0].step.total_ns.has_value());
  EXPECT_TRUE(runs_[1].step.total_ns.has_value());
  EXPECT_FALSE(runs_[1].step.bound);

  // Programs run earlier stay in the list, and runs_[1] would still be from the first play.
  runs_.clear();
  settings_.machine = "386";
  EXPECT_EQ(Play(), 0);
  // No lengths are known for this machine, so even after part one has ended there is no total.
  EXPECT_FALSE(runs_[1].step.total_ns.has_value());
}

}  // namespace

// ---- where the show starts ---------------------------------------------------------

TEST_F(ShowTest, AStartTellsEachPartWhereItRunsUnwatchedTo) {
  constexpr uint64_t kS = 1000000000;
  // Fixes the border between the parts at 140 s, on which the sums in the table rest.
  scripts_["qwpart1"].virtual_ns = 140 * kS;  // part one's last frame
  // For each part, the time up to which it runs unwatched; nullopt means that it is shown from its
  // start.
  struct Case {
    const char* what;
    std::optional<engine::StartAt> start;
    bool part_two_only;
    std::optional<uint64_t> part_one, part_two;
  };
  // A start without a part counts from the beginning of the show. At 200 s part one is given the
  // full 200 s, which it ends before reaching, and part two the rest, 200 - 140 = 60 s. At exactly
  // 140 s the moment is still part one's. A start named in part two lets part one run unwatched to
  // its end. With part two alone, 30 s counts from part two's own start.
  const Case cases[] = {
      {"no start", std::nullopt, false, std::nullopt, std::nullopt},
      {"within part one", engine::StartAt{nullptr, 60 * kS}, false, 60 * kS, std::nullopt},
      {"on part one's last frame", engine::StartAt{nullptr, 140 * kS}, false, 140 * kS,
       std::nullopt},
      {"past part one", engine::StartAt{nullptr, 200 * kS}, false, 200 * kS, 60 * kS},
      {"a moment of part two", engine::StartAt{&engine::kPartTwo, 5 * kS}, false,
       engine::kPastEveryEndNs, 5 * kS},
      {"a moment of part one", engine::StartAt{&engine::kPartOne, 7 * kS}, false, 7 * kS,
       std::nullopt},
      {"part two alone", engine::StartAt{nullptr, 30 * kS}, true, std::nullopt, 30 * kS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs_.clear();
    settings_.start = c.start;
    settings_.part_two_only = c.part_two_only;
    EXPECT_EQ(Play(), 0);
    ASSERT_EQ(runs_.size(), c.part_two_only ? 1u : 2u);
    // With part two alone, runs_[0] would be part two, so part one's value is not compared.
    if (!c.part_two_only) {
      EXPECT_EQ(runs_[0].step.seek_ns, c.part_one);
    }
    // The last run is part two in each case, whether one part was played or both.
    EXPECT_EQ(runs_.back().step.seek_ns, c.part_two);
  }
}
