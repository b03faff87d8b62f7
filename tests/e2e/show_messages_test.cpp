// What a part leaves written on its screen reaches the terminal through
// the launcher: the lines, named by the part, and a way out where there is
// one. Each row is a show a user can run into.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

std::vector<std::string> QuimboLines(const std::string& err) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < err.size()) {
    size_t end = err.find('\n', from);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(from, end - from);
    if (line.rfind("quimbo: part ", 0) == 0 && line.find(": ", 12) != std::string::npos)
      lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

TEST(ShowMessages, APartsScreenMessageAndItsHintReachStderr) {
  struct Case {
    const char* what;
    std::function<void(DemoCopy&)> stage;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    // Lines expected among the launcher's, in order; "DIR" is the demo folder.
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a missing picture",
       [](DemoCopy& d) { d.Remove("qwdat.002"); },
       {},
       {},
       199,
       {"quimbo: part one: QWDAT.002 Data File is missing..."}},
      {"no MIDAS.CFG",
       [](DemoCopy& d) { d.Remove("MIDAS.CFG"); },
       {},
       {},
       vpc::kShowFaultExitCode,
       {"quimbo: part one: Configuration file not found - please run SETUP.EXE",
        "quimbo: part one: no MIDAS.CFG in DIR: run DIR/setup to make one"}},
      {"a config naming a card the PC lacks",
       [](DemoCopy& d) { d.Write("MIDAS.CFG", Config(0)); },
       {},
       {},
       vpc::kShowFaultExitCode,
       {"quimbo: part one: MIDAS Error: Sound Device hardware failure",
        "quimbo: part one: MIDAS.CFG names the Gravis UltraSound (device 0), the virtual PC "
        "has a Sound Blaster 16 (VPC_SOUNDCARD=sb16, the default)",
        "quimbo: part one: set VPC_SOUNDCARD=gus, or run DIR/setup --device=sb16"}},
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
        "quimbo: part one: MIDAS.CFG names the Sound Blaster series (device 3), the virtual "
        "PC has no sound card (VPC_SOUNDCARD=none)",
        "quimbo: part one: set VPC_SOUNDCARD=sb, or run DIR/setup --device=none"}},
      {"a truncated font",
       [](DemoCopy& d) {
         d.Write("qwdfnt3.000", ReadFile(d.Path("qwdfnt3.000")).substr(0, 100));
       },
       {},
       {},
       199,
       {"quimbo: part one: QWDFNT3.000 damaged"}},
      {"a wrong access code: part one's program where part two's should be",
       [](DemoCopy& d) {
         // The program finds its own file under the name it was built as.
         d.Write("qwpart1.exe", ReadFile(d.Path("qwpart1.dat")));
         d.Write("qwpart2.dat", ReadFile(d.Path("qwpart1.dat")));
       },
       {"--part=2"},
       {},
       199,
       {"quimbo: part two: ACCESS DENIED"}},
      {"Esc during part two",
       [](DemoCopy&) {},
       {"--part=2"},
       {{"VPC_KEYS", "qwpart2@5:Esc"}},
       199,
       {"quimbo: part two: Trying to CHEAT eh?? ... Buhahahahahhahaha......."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    c.stage(demo);
    const RunResult r = demo.Run("quimbo", c.args, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string dir = fs::canonical(demo.dir()).string();
    const std::vector<std::string> seen = QuimboLines(r.err);
    size_t at = 0;
    for (std::string want : c.lines) {
      for (size_t p; (p = want.find("DIR")) != std::string::npos;) want.replace(p, 3, dir);
      while (at < seen.size() && seen[at] != want) ++at;
      EXPECT_LT(at, seen.size()) << "missing: " << want << "\n" << r.err;
    }
    for (const char ch : r.err) {
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.err;
    }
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
  demo.Write("MIDAS.CFG", Config(0));  // the part says "MIDAS Error" itself
  qw::testing::ChildSpec child;
  child.program = "./quimbo";
  child.cwd = demo.dir();
  child.only_env = std::map<std::string, std::string>{{"VPC_DISPLAY", "headless"}};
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
  bool found = false;
  for (const std::string& line : shown) {
    if (line == "qwpart1: MIDAS Error: Sound Device hardware failure") found = true;
  }
  EXPECT_TRUE(found) << seen;
}

}  // namespace
