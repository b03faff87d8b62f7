// What a part leaves written on its screen reaches the terminal through
// the launcher: the lines, named by the part, and a way out where there is
// one. Each row is a show a user can run into.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"
#include "tests/support/child_process.h"
#include "vpc/exit_status.h"

namespace fs = std::filesystem;

namespace {

// MIDAS.CFG as the kit reads it: seven little-endian words.
std::string Config(int device, int card_type = -1) {
  const int words[7] = {device, card_type, -1, -1, -1, 44100, 0};
  std::string bytes;
  for (int w : words) {
    bytes.push_back(static_cast<char>(w & 0xFF));
    bytes.push_back(static_cast<char>((w >> 8) & 0xFF));
  }
  return bytes;
}

std::vector<std::string> Lines(const std::string& err) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < err.size()) {
    size_t end = err.find('\n', from);
    if (end == std::string::npos) end = err.size();
    lines.push_back(err.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// The launcher's lines that quote a part ("quimbo: part one: ...").
std::vector<std::string> QuimboLines(const std::string& err) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(err)) {
    if (line.rfind("quimbo: part ", 0) == 0 && line.find(": ", 12) != std::string::npos)
      lines.push_back(line);
  }
  return lines;
}

// Every line on stderr, each said once: the part's message, named by the
// part, its hint, and why the show stopped; nothing from the part itself,
// whose launcher says it.
TEST(ShowMessages, EachFailureIsToldOnceWithItsHintAndItsStatus) {
  struct Case {
    const char* what;
    std::function<void(DemoCopy&)> stage;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    // All of stderr; "DIR" is the demo folder.
    std::vector<std::string> lines;
  };
  const std::string init = "quimbo: part one: The Quimblewortian  -  Initialization Screen"
                           "         Ver  1.0";
  const std::string checking =
      "quimbo: part one: \u25A0 Checking Data Files in the Current Directory. "
      "\u00B7\u00B7\u00B7";
  const std::string gus_named =
      "MIDAS.CFG names the Gravis UltraSound (device 0), the virtual PC has a Sound Blaster 16 "
      "(VPC_SOUNDCARD=sb16, the default)";
  const std::string gus_mend = "set VPC_SOUNDCARD=gus, or run DIR/setup --device=sb16";
  const std::string sb_named =
      "MIDAS.CFG names the Sound Blaster series (device 3), the virtual PC has no sound card "
      "(VPC_SOUNDCARD=none)";
  const std::string sb_mend = "set VPC_SOUNDCARD=sb, or run DIR/setup --device=none";
  const Case cases[] = {
      {"a missing picture",
       [](DemoCopy& d) { d.Remove("qwdat.002"); },
       {},
       {},
       199,
       {init, checking + "ERROR!!!", "quimbo: part one: QWDAT.002 Data File is missing...",
        "quimbo: part one restarted the machine (status 199); part two is not started"}},
      {"no MIDAS.CFG",
       [](DemoCopy& d) { d.Remove("MIDAS.CFG"); },
       {},
       {},
       vpc::kShowFaultExitCode,
       {init, checking + "1 error(s) found!",
        "quimbo: part one: Configuration file not found - please run SETUP.EXE",
        "quimbo: part one: no MIDAS.CFG in DIR: run DIR/setup to make one"}},
      {"a config naming a card the PC lacks: both parts stop on it",
       [](DemoCopy& d) { d.Write("MIDAS.CFG", Config(0)); },
       {},
       {},
       vpc::kShowFaultExitCode,
       {"quimbo: part one: MIDAS Error: Sound Device hardware failure",
        "quimbo: part one: " + gus_named, "quimbo: part one: " + gus_mend,
        "quimbo: part two: MIDAS Error: Sound Device hardware failure",
        "quimbo: part two: " + gus_named, "quimbo: part two: " + gus_mend}},
      {"a Sound Blaster named, a PC without a card",
       [](DemoCopy& d) {
         // Written by hand, in lower case: DOS finds it all the same.
         d.Remove("MIDAS.CFG");
         d.Write("midas.cfg", Config(3, 1));
       },
       {},
       {{"VPC_SOUNDCARD", "none"}},
       vpc::kShowFaultExitCode,
       {"quimbo: part one: MIDAS Error: Sound Device hardware failure",
        "quimbo: part one: " + sb_named, "quimbo: part one: " + sb_mend,
        "quimbo: part two: MIDAS Error: Sound Device hardware failure",
        "quimbo: part two: " + sb_named, "quimbo: part two: " + sb_mend}},
      {"part two's song missing",
       [](DemoCopy& d) { d.Remove("qwdmus1.dat"); },
       {"--part=2"},
       {},
       vpc::kShowFaultExitCode,
       {"quimbo: part two: MIDAS Error: File does not exist"}},
      {"a truncated font",
       [](DemoCopy& d) {
         d.Write("qwdfnt3.000", ReadFile(d.Path("qwdfnt3.000")).substr(0, 100));
       },
       {},
       {},
       199,
       {init, checking + "1 error(s) found!", "quimbo: part one: QWDFNT3.000 damaged",
        "quimbo: part one restarted the machine (status 199); part two is not started"}},
      {"a run-time error over part two's picture: the file it wanted",
       [](DemoCopy& d) { d.Remove("qwdfnt1.fnt"); },
       {"--part=2"},
       {},
       2,
       {"quimbo: part two: Runtime error 2: open qwdfnt1.FNT: file not found",
        "quimbo: part two ended with an error (status 2)"}},
      {"a wrong access code: part one's program where part two's should be",
       [](DemoCopy& d) {
         // The program finds its own file under the name it was built as.
         d.Write("qwpart1.exe", ReadFile(d.Path("qwpart1.dat")));
         d.Write("qwpart2.dat", ReadFile(d.Path("qwpart1.dat")));
       },
       {"--part=2"},
       {},
       199,
       {"quimbo: part two: ACCESS DENIED", "quimbo: part two restarted the machine (status 199)"}},
      {"Esc during part two",
       [](DemoCopy&) {},
       {"--part=2"},
       {{"VPC_KEYS", "qwpart2@5:Esc"}},
       199,
       {"quimbo: part two: Trying to CHEAT eh?? ... Buhahahahahhahaha.......",
        "quimbo: part two restarted the machine (status 199)"}},
      {"a fool part's restart, its taunt on a picture",
       [](DemoCopy&) {},
       {"-ZOMBRIX"},
       {},
       199,
       {"quimbo: part one restarted the machine (status 199); part two is not started"}},
      {"part two's trace outgrows the file size limit: its farewell is still no message",
       [](DemoCopy& d) { d.LimitFileSize(400 << 10); },
       {"--part=2"},
       {},
       vpc::kWriteFailedExitCode,
       {"qwpart2: trace: cannot write DIR/trace: File too large",
        "quimbo: part two could not write all it was asked to (status 196)"}},
      {"the cheat menu waiting an hour for a key no one types",
       [](DemoCopy&) {},
       {"-NANXL"},
       // An hour of frames is not traced: that would take minutes here.
       {{"VPC_TRACE", ""}, {"VPC_DUMP_DIR", ""}},
       vpc::kStuckExitCode,
       {"quimbo: part one waited an hour of virtual time for a key that no VPC_KEYS item "
        "types (status 124); part two is not started"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    c.stage(demo);
    const RunResult r = demo.Run("quimbo", c.args, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string dir = fs::canonical(demo.dir()).string();
    std::vector<std::string> want;
    for (std::string line : c.lines) {
      for (size_t p; (p = line.find("DIR")) != std::string::npos;) line.replace(p, 3, dir);
      want.push_back(line);
    }
    EXPECT_EQ(Lines(r.err), want) << r.err;
    for (const char ch : r.err) {
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.err;
    }
  }
}

// A part run by hand has no launcher to say how it ended: it says it.
TEST(ShowMessages, APartRunAloneSaysItsOwnEnd) {
  struct Case {
    const char* what;
    std::function<void(DemoCopy&)> stage;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"a run-time error", [](DemoCopy& d) { d.Remove("qwdfnt1.fnt"); }, 2,
       "qwpart2: Runtime error 2: open qwdfnt1.FNT: file not found"},
      {"the sound kit's error", [](DemoCopy& d) { d.Write("MIDAS.CFG", Config(0)); }, 0,
       "qwpart2: MIDAS Error: Sound Device hardware failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    c.stage(demo);
    demo.Rename("qwpart2.dat", "qwpart2.exe");
    const RunResult r = demo.Run("qwpart2.exe", {qw::kAccessCodePart2});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Lines(r.err), std::vector<std::string>{c.line}) << r.err;
  }
}

// A show that played in order but lost the capture asked for fails, and
// says why once.
TEST(ShowMessages, AShowWhoseCaptureCannotBeWrittenFails) {
  DemoCopy demo;
  const RunResult r = demo.Run("quimbo", {"--part=2"},
                               {{"VPC_CAPTURE", "/proc/x.mp4"}, {"VPC_KEYS", "qwpart2@200:Esc"}});
  EXPECT_EQ(r.status, vpc::kWriteFailedExitCode) << r.err;
  const std::string line = "quimbo: capture: cannot write /proc/x.mp4";
  const size_t at = r.err.find(line);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << r.err;
}

// A show that ends as it should says nothing of its screens: part one
// leaves an empty screen, part two its farewell, which is the show.
TEST(ShowMessages, AnOrderlyShowSaysNothingOfItsScreens) {
  DemoCopy demo;
  const RunResult r = demo.Run("quimbo", {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuimboLines(r.err).empty()) << r.err;
}

// At a terminal the progress line is rewritten in place and wiped; what a
// part itself writes on stderr meanwhile must not be wiped with it.
TEST(ShowMessages, APartsOwnStderrSurvivesTheProgressLine) {
  DemoCopy demo;
  // A machine state the part cannot read: it says so itself, and plays on.
  demo.Write("bad.state", "garbage\n");
  qw::testing::ChildSpec child;
  child.program = "./quimbo";
  child.cwd = demo.dir();
  child.only_env = std::map<std::string, std::string>{
      {"VPC_DISPLAY", "headless"}, {"VPC_STATE", "bad.state"}, {"VPC_KEYS", "qwpart1@3:Esc"}};
  const std::string seen = qw::testing::RunOnATerminal(child).screen;
  // The lines as the terminal shows them: a carriage return starts the
  // line again, and the erase leaves nothing of what stood there.
  std::vector<std::string> shown;
  size_t from = 0;
  while (from < seen.size()) {
    size_t end = seen.find('\n', from);
    if (end == std::string::npos) end = seen.size();
    std::string line = seen.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the pty's CR LF
    const size_t cr = line.rfind('\r');
    if (cr != std::string::npos) line = line.substr(cr + 1);
    for (size_t e; (e = line.find("\033[K")) != std::string::npos;) line.erase(e, 3);
    shown.push_back(line);
    from = end + 1;
  }
  const std::string told = " is not a machine state of this version; starting a fresh PC";
  bool found = false;
  for (const std::string& line : shown) {
    if (line.rfind("qwpart1: ", 0) == 0 && line.size() > told.size() &&
        line.compare(line.size() - told.size(), told.size(), told) == 0)
      found = true;
  }
  EXPECT_TRUE(found) << seen;
}

}  // namespace
