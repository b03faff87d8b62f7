#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"
#include "tests/support/child_process.h"
#include "tests/support/media_probe.h"

using qw::testing::ChildrenOf;

TEST(Quimbo, AWholeRunLeavesBothProgramsUnderTheirDatNames) {
  DemoCopy demo;
  demo.Write("midas.cfg", std::string(14, '\0'));
  const RunResult r = demo.Run("quimbo", {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(demo.Has("qwpart1.dat"));
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
  EXPECT_FALSE(demo.Has("qwpart1.exe"));
  EXPECT_FALSE(demo.Has("qwpart2.exe"));
  const std::string trace = demo.Trace();
  EXPECT_NE(trace.find("# qwpart1\n"), std::string::npos);
  EXPECT_NE(trace.find("# qwpart2\n"), std::string::npos);
}

TEST(Quimbo, PartTwoIsNotStartedAfterPartOneStopsWithAnError) {
  DemoCopy demo;
  demo.Write("midas.cfg", std::string(14, '\0'));
  // A leftover ".exe" is used as it is; the ".dat" in the way makes part
  // one's self-rename fail.
  demo.Write("qwpart1.exe", ReadFile(demo.Path("qwpart1.dat")));
  std::filesystem::permissions(demo.Path("qwpart1.exe"), std::filesystem::perms::owner_all);
  const RunResult r = demo.Run("quimbo", {});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("part two is not started"), std::string::npos) << r.err;
  EXPECT_EQ(demo.Trace().find("# qwpart2"), std::string::npos);
  // Part two, never started, is back under its ".dat" name; part one's
  // ".exe" stays beside the ".dat" that was in its way.
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
  EXPECT_FALSE(demo.Has("qwpart2.exe"));
  EXPECT_TRUE(demo.Has("qwpart1.exe"));
}

TEST(Quimbo, PartTwoAlone) {
  DemoCopy demo;
  demo.Write("midas.cfg", std::string(14, '\0'));
  const RunResult r = demo.Run("quimbo", {"--part=2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(demo.Trace().find("# qwpart1"), std::string::npos);
  EXPECT_NE(demo.Trace().find("# qwpart2"), std::string::npos);
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
}

TEST(Quimbo, HelpAndBadFlags) {
  DemoCopy demo;
  RunResult r = demo.Run("quimbo", {"--help"});
  EXPECT_EQ(r.status, 0);
  r = demo.Run("quimbo", {"--bogus"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--bogus"), std::string::npos);
  EXPECT_TRUE(demo.Has("qwpart1.dat"));
}

// The launcher's own flags come first, their values joined by "=" or
// apart; the first other word, or the word after "--", is the demo's
// option, handed on as it is; later words are ignored, and said to be.
TEST(Quimbo, TheCommandLineFormsPlayTheSameShow) {
  struct Case {
    const char* what;
    std::vector<std::string> args, same_as;
    std::string keys;
    int status;
    const char* said;  // the line on stderr that only `args` gives
  };
  const Case cases[] = {
      {"--part apart", {"--part", "2"}, {"--part=2"}, "qwpart2@2:Esc", 199, ""},
      {"--part=1 is the whole show", {"--part=1", "-ZOMBRIX"}, {"-ZOMBRIX"}, "", 199, ""},
      {"help after --", {"--", "/?"}, {"/?"}, "", 0, ""},
      {"the cheat menu's option", {"-NANXL"}, {"--", "-NANXL"}, "qwpart1@12:Esc", 0, ""},
      {"a word like a flag after --", {"--", "--part=2"}, {"--part=1", "--", "--part=2"},
       "qwpart2@1:Esc", 199, ""},
      {"later words", {"-ZOMBRIX", "extra", "--part=2"}, {"-ZOMBRIX"}, "", 199,
       "quimbo: the demo takes one option, \"-ZOMBRIX\"; ignored: \"extra\" \"--part=2\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    const RunResult given = demo.Run("quimbo", c.args, {{"VPC_KEYS", c.keys}});
    const std::string trace = demo.Trace();
    std::filesystem::remove(demo.Path("trace"));
    const RunResult same = demo.Run("quimbo", c.same_as, {{"VPC_KEYS", c.keys}});
    EXPECT_EQ(given.status, c.status) << given.err;
    EXPECT_EQ(same.status, c.status) << same.err;
    EXPECT_EQ(given.err, c.said + same.err);
    EXPECT_NE(trace.find("# qwpart"), std::string::npos);
    EXPECT_EQ(trace, demo.Trace());
  }
  // The option reaches the demo: the cheat menu's show is not the plain one.
  DemoCopy demo;
  demo.Run("quimbo", {}, {{"VPC_KEYS", "qwpart1@12:Esc"}});
  const std::string plain = demo.Trace();
  std::filesystem::remove(demo.Path("trace"));
  EXPECT_EQ(demo.Run("quimbo", {"-NANXL"}, {{"VPC_KEYS", "qwpart1@12:Esc"}}).err,
            "quimbo: part one: Sucker!\n");
  EXPECT_NE(demo.Trace(), plain);
}

// Without a display the show runs headless, and says so once, plainly: no
// name of SDL's stand-in drivers, and what to do to see the run anyway.
TEST(Quimbo, WithoutADisplayOneLineSaysWhatToDoInstead) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  };
  const std::map<std::string, std::string> no_display = {{"VPC_DISPLAY", ""},
                                                         {"VPC_KEYS", "qwpart2@1:Esc"}};
  auto with = [&](std::map<std::string, std::string> more) {
    more.insert(no_display.begin(), no_display.end());
    return more;
  };
  const Case cases[] = {
      {"no X display", "quimbo", {"--part=2"}, with({})},
      {"SDL's offscreen driver", "quimbo", {"--part=2"}, with({{"SDL_VIDEODRIVER", "offscreen"}})},
      {"SDL's dummy driver", "quimbo", {"--part=2"}, with({{"SDL_VIDEODRIVER", "dummy"}})},
      {"a part by hand", "qwpart2.exe", {qw::kAccessCodePart2},
       with({{"SDL_VIDEODRIVER", "offscreen"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    if (std::string(c.program) == "qwpart2.exe") demo.Rename("qwpart2.dat", "qwpart2.exe");
    const RunResult r = demo.Run(c.program, c.args, c.env);
    EXPECT_EQ(r.status, 199) << r.err;
    const std::string name = std::string(c.program) == "quimbo" ? "quimbo" : "qwpart2";
    const std::string said =
        name + ": no display; running headless, unseen and unheard (VPC_CAPTURE=FILE.mp4 "
               "records it, VPC_DUMP_DIR=DIR keeps its last screens)\n";
    EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("display", said.size()), std::string::npos) << "said once: " << r.err;
    for (const char* driver : {"offscreen", "dummy", "SDL"}) {
      EXPECT_EQ(r.err.find(driver), std::string::npos) << r.err;
    }
  }
}

TEST(Quimbo, EachPartKeepsItsOwnCaptureAndTheWaitAtThePromptRecordsNothing) {
  DemoCopy demo;
  demo.Write("midas.cfg", std::string(14, '\0'));
  // No display: the parts fall back to headless, and so does the wait at
  // the prompt, which then ends at once.
  const RunResult r = demo.Run("quimbo", {"--part=2"},
                               {{"VPC_DISPLAY", ""},
                                {"SDL_VIDEODRIVER", "dummy"},
                                {"VPC_CAPTURE", demo.Path("capture")},
                                {"VPC_KEYS", "qwpart2@1:Esc"}});
  EXPECT_EQ(r.status, 199) << r.err;
  const auto frames = ParseTrace(demo.Trace(), "qwpart2");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(demo.Trace().find("# quimbo"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(demo.Path("dump/quimbo")));

  const std::string part_capture = demo.Path("capture/qwpart2");
  size_t pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(part_capture)) {
    if (entry.path().extension() == ".png") ++pictures;
  }
  EXPECT_EQ(pictures, frames.size());
  // 48 kHz, 16-bit stereo, behind a 44-byte header: at least the time of
  // the last traced frame.
  const auto wav_bytes = std::filesystem::file_size(part_capture + "/audio.wav");
  EXPECT_GE(wav_bytes, 44 + static_cast<uintmax_t>(frames.back().ms * 48) * 4);
}

// ---- the launcher started in the background, as a user's terminal does --------

namespace {

namespace fs = std::filesystem;

// A folder of the test's own outside the demo directory, gone at the end.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/qwscratch-XXXXXX";
    dir = mkdtemp(pattern);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string dir;
};

bool IsEmptyFolder(const std::string& dir) {
  return fs::is_directory(dir) && fs::is_empty(dir);
}

// quimbo running in a group of its own (as a shell's job), headless, with
// its temporary folder in `tmp` and its stderr in a file.
struct Show {
  pid_t pid = -1;
  std::string err_path;

  // `under`: a command the launcher runs under (its words before the
  // launcher's path), as `strace -f`.
  Show(const DemoCopy& demo, const std::vector<std::string>& args,
       std::map<std::string, std::string> env, const std::string& tmp,
       const std::string& cwd = "", const std::vector<std::string>& under = {}) {
    env.emplace("VPC_DISPLAY", "headless");
    env.emplace("VPC_DUMP_DIR", demo.Path("dump"));
    env.emplace("VPC_TRACE", demo.Path("trace"));
    env.emplace("TMPDIR", tmp);
    err_path = tmp + "-stderr";
    qw::testing::ChildSpec child;
    child.program = demo.Path("quimbo");
    child.args = args;
    if (!under.empty()) {
      child.args.insert(child.args.begin(), child.program);
      child.args.insert(child.args.begin(), under.begin() + 1, under.end());
      child.program = under.front();
    }
    child.cwd = cwd.empty() ? demo.dir() : cwd;
    child.only_env = std::move(env);
    child.stderr_path = err_path;
    child.own_group = true;
    pid = qw::testing::StartChild(child);
  }

  RunResult Wait() {
    RunResult r;
    r.status = qw::testing::WaitForChild(pid);
    r.err = ReadFile(err_path);
    pid = -1;
    return r;
  }

  ~Show() {
    if (pid > 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::remove(err_path.c_str());
  }
};

// Waits (up to 30 s of the host's time) until `part` has begun: its
// section in the trace and its process under the launcher. Returns the
// part's process, or -1.
pid_t AwaitPart(const DemoCopy& demo, const Show& show, const std::string& part) {
  for (int i = 0; i < 30000; ++i) {
    if (demo.Trace().find("# " + part + "\n") != std::string::npos) {
      const auto children = ChildrenOf(show.pid);
      if (!children.empty()) return children.front();
    }
    usleep(1000);
  }
  return -1;
}

// Whether `pid` has ended: gone, or ended but not yet reaped by whoever
// waits for it.
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && stat.compare(close, 3, ") Z") == 0;
}

// Whether `pid` is gone within half a second: a part left running would
// still have a second or more of its headless run ahead of it.
bool Gone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (Ended(pid)) return true;
    usleep(1000);
  }
  return false;
}

void ExpectBothAtRest(const DemoCopy& demo) {
  EXPECT_TRUE(demo.Has("qwpart1.dat"));
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
  EXPECT_FALSE(demo.Has("qwpart1.exe"));
  EXPECT_FALSE(demo.Has("qwpart2.exe"));
}

struct StopCase {
  int signal;
  const char* part;
  bool whole_group;  // as Ctrl+C in the terminal sends it
};

std::string StopCaseName(const testing::TestParamInfo<StopCase>& info) {
  const StopCase& c = info.param;
  const char* name = c.signal == SIGINT ? "Int" : c.signal == SIGTERM ? "Term" : "Hup";
  return std::string(name) + "During" + (std::string(c.part) == "qwpart1" ? "PartOne" : "PartTwo") +
         (c.whole_group ? "ToTheGroup" : "ToTheLauncher");
}

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << "signal " << c.signal << " during " << c.part
       << (c.whole_group ? " to the group" : " to the launcher");
}

class QuimboStop : public testing::TestWithParam<StopCase> {};

TEST_P(QuimboStop, EndsThePartPutsBothNamesBackAndLeavesNoTemporaryFolder) {
  const StopCase& c = GetParam();
  DemoCopy demo;
  Scratch tmp;
  Show show(demo, {}, {}, tmp.dir);
  const pid_t part = AwaitPart(demo, show, c.part);
  ASSERT_GT(part, 0) << "the part never started";
  ASSERT_EQ(kill(c.whole_group ? -show.pid : show.pid, c.signal), 0);
  const RunResult r = show.Wait();
  EXPECT_EQ(r.status, 128 + c.signal) << r.err;
  EXPECT_TRUE(Gone(part)) << "the part plays on";
  ExpectBothAtRest(demo);
  EXPECT_TRUE(IsEmptyFolder(tmp.dir));
  // The part ended at a frame's end and wrote out the frames it made:
  // at least the one it was in, whole lines to the last.
  const std::string trace = demo.Trace();
  EXPECT_FALSE(ParseTrace(trace, c.part).empty()) << trace.substr(trace.size() - 200);
  EXPECT_EQ(trace.back(), '\n');
  if (std::string(c.part) == "qwpart1") {
    EXPECT_EQ(trace.find("# qwpart2\n"), std::string::npos);
  }
  // And the next show plays.
  EXPECT_EQ(demo.Run("quimbo", {"--part=2"}).status, 0);
  ExpectBothAtRest(demo);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, QuimboStop,
    testing::Values(StopCase{SIGINT, "qwpart1", true}, StopCase{SIGINT, "qwpart2", false},
                    StopCase{SIGTERM, "qwpart1", false}, StopCase{SIGTERM, "qwpart2", true},
                    StopCase{SIGHUP, "qwpart1", true}, StopCase{SIGHUP, "qwpart2", false},
                    StopCase{SIGINT, "qwpart1", false}, StopCase{SIGTERM, "qwpart2", false}),
    StopCaseName);

// The status line of `pid` from /proc ("State", "SigPnd"...): its value,
// or "" when the process or the line is not there.
std::string StatusLine(pid_t pid, const std::string& name) {
  const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 3;
  return status.substr(from, status.find('\n', from) - from);
}

// Waits (up to 30 s of the host's time) until `parent` has a child that
// is stopped; returns it, or -1.
pid_t AwaitStoppedChild(pid_t parent) {
  for (int i = 0; i < 30000; ++i) {
    for (const pid_t child : ChildrenOf(parent)) {
      const std::string state = StatusLine(child, "State");
      if (!state.empty() && (state[0] == 't' || state[0] == 'T')) return child;
    }
    usleep(1000);
  }
  return -1;
}

// Waits (up to 30 s of the host's time) until `signal` waits for `pid`,
// sent to it or to its process.
bool AwaitPending(pid_t pid, int signal) {
  const unsigned long long bit = 1ull << (signal - 1);
  for (int i = 0; i < 30000; ++i) {
    const unsigned long long pending = std::strtoull(StatusLine(pid, "SigPnd").c_str(), nullptr, 16) |
                                       std::strtoull(StatusLine(pid, "ShdPnd").c_str(), nullptr, 16);
    if (pending & bit) return true;
    usleep(1000);
  }
  return false;
}

// A stop signal that comes while the launcher starts a part, between its
// fork and the exec of the part's program, stops the show as at any other
// moment: the part never starts. strace holds the new process there (it
// stops it after its first system call, getppid); the signal comes to the
// launcher, which passes it on; then the new process goes on.
class QuimboStopAtTheFork : public testing::TestWithParam<int> {};

TEST_P(QuimboStopAtTheFork, TheShowStopsAndThePartNeverStarts) {
  std::string strace = qw::testing::RunCommand("command -v strace").out;
  ASSERT_FALSE(strace.empty()) << "strace is missing (scripts/debian-packages.txt lists it)";
  strace.erase(strace.find_last_not_of('\n') + 1);
  const int signal = GetParam();
  DemoCopy demo;
  Scratch tmp;
  // The leak checker cannot look at a process that strace traces.
  Show show(demo, {}, {{"ASAN_OPTIONS", "detect_leaks=0"}}, tmp.dir, "",
            {strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=getppid", "-e",
             "inject=getppid:signal=SIGSTOP"});
  // strace's child that runs the launcher: strace starts short-lived
  // children of its own first, to see what the kernel can do.
  const fs::path quimbo = fs::canonical(demo.Path("quimbo"));
  pid_t launcher = -1;
  for (int i = 0; i < 30000 && launcher < 0 && !Ended(show.pid); ++i) {
    for (const pid_t child : ChildrenOf(show.pid)) {
      std::error_code ec;
      if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) == quimbo)
        launcher = child;
    }
    if (launcher < 0) usleep(1000);
  }
  ASSERT_GT(launcher, 0) << "strace started no launcher";
  const pid_t forked = AwaitStoppedChild(launcher);
  ASSERT_GT(forked, 0) << "the launcher started no part";
  ASSERT_EQ(kill(launcher, signal), 0);
  ASSERT_TRUE(AwaitPending(forked, signal)) << "the launcher did not pass the signal on";
  ASSERT_EQ(kill(forked, SIGCONT), 0);
  const RunResult r = show.Wait();
  EXPECT_EQ(r.status, 128 + signal) << r.err;
  EXPECT_EQ(r.err, "quimbo: stopped by signal " + std::to_string(signal) + "\n");
  EXPECT_EQ(demo.Trace().find("# qwpart1"), std::string::npos) << "the part started";
  ExpectBothAtRest(demo);
  EXPECT_TRUE(IsEmptyFolder(tmp.dir));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuimboStopAtTheFork, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT    ? "Int"
                                              : info.param == SIGTERM ? "Term"
                                                                      : "Hup");
                         });

// Ctrl+C in the terminal during a video capture: the signal comes to the
// launcher and to all in its group, but the encoder has a group of its
// own, so the video of the show so far is still made, as long as the
// part's own trace says the show ran.
TEST(Quimbo, CtrlCDuringAVideoCaptureLeavesTheVideoSoFar) {
  if (!qw::testing::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  DemoCopy demo;
  Scratch tmp;
  const std::string video = demo.Path("show.mp4");
  Show show(demo, {}, {{"VPC_CAPTURE", video}}, tmp.dir);
  ASSERT_GT(AwaitPart(demo, show, "qwpart1"), 0) << "the part never started";
  // Until the part has written frames (its lines come a block at a time).
  for (int i = 0; i < 30000 && ParseTrace(demo.Trace(), "qwpart1").empty(); ++i) usleep(1000);
  ASSERT_EQ(kill(-show.pid, SIGINT), 0);
  const RunResult r = show.Wait();
  EXPECT_EQ(r.status, 130) << r.err;
  const auto frames = ParseTrace(demo.Trace(), "qwpart1");
  ASSERT_FALSE(frames.empty());
  const double traced = frames.back().ms / 1000;
  // Picture and sound go on to where the part stopped: the launcher takes
  // all the part sent on its way out, and the part's trace lost no line
  // (a tenth of a second is a few frames of either).
  EXPECT_EQ(qw::testing::StreamTypes(video), "video\naudio\n") << r.err;
  EXPECT_NEAR(qw::testing::StreamSeconds(video, "v"), traced, 0.1) << r.err;
  EXPECT_NEAR(qw::testing::StreamSeconds(video, "a"), traced, 0.1) << r.err;
  // The stop said once; beside it only where the video went.
  std::istringstream lines(r.err);
  std::string line;
  int stops = 0;
  while (std::getline(lines, line)) {
    if (line == "quimbo: stopped by signal 2") ++stops;
    else EXPECT_EQ(line.rfind("quimbo: wrote the video ", 0), 0u) << r.err;
  }
  EXPECT_EQ(stops, 1) << r.err;
  ExpectBothAtRest(demo);
  EXPECT_TRUE(IsEmptyFolder(tmp.dir));
}

TEST(Quimbo, APartKilledBySignalIsReportedSoAndStopsTheShow) {
  DemoCopy demo;
  Scratch tmp;
  Show show(demo, {}, {}, tmp.dir);
  const pid_t part = AwaitPart(demo, show, "qwpart1");
  ASSERT_GT(part, 0);
  ASSERT_EQ(kill(part, SIGKILL), 0);
  const RunResult r = show.Wait();
  EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
  EXPECT_NE(r.err.find("part one was killed by signal 9"), std::string::npos) << r.err;
  // Said once, with what follows from it.
  EXPECT_EQ(r.err.find("killed"), r.err.rfind("killed")) << r.err;
  EXPECT_NE(r.err.find("part two is not started"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("closing its window"), std::string::npos) << r.err;
  EXPECT_EQ(demo.Trace().find("# qwpart2\n"), std::string::npos);
  ExpectBothAtRest(demo);
  EXPECT_TRUE(IsEmptyFolder(tmp.dir));
}

TEST(Quimbo, AfterTheLauncherIsKilledOutrightTheNextOneMendsTheNames) {
  DemoCopy demo;
  Scratch tmp;
  Show show(demo, {}, {}, tmp.dir);
  const pid_t part = AwaitPart(demo, show, "qwpart1");
  ASSERT_GT(part, 0);
  ASSERT_EQ(kill(show.pid, SIGKILL), 0);
  EXPECT_EQ(show.Wait().status, 128 + SIGKILL);
  EXPECT_TRUE(Gone(part)) << "the part plays on without its launcher";
  // Nobody could take the names back: part two at least is still ".exe".
  EXPECT_TRUE(demo.Has("qwpart2.exe"));
  // The next start in the same temporary area removes what it left.
  ASSERT_FALSE(IsEmptyFolder(tmp.dir));
  const RunResult r = demo.Run("quimbo", {"--part=2"}, {{"TMPDIR", tmp.dir}});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectBothAtRest(demo);
  EXPECT_TRUE(IsEmptyFolder(tmp.dir));
}

TEST(Quimbo, TheNextStartRemovesOnlyTheFoldersOfLaunchersThatAreGone) {
  DemoCopy demo;
  Scratch tmp;
  // A PID that runs no more: a child of ours, ended and reaped.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  struct Left {
    const char* name;
    pid_t pid;  // 0: no PID in it yet
    bool held;  // a launcher holds its lock
    bool removed;
  };
  const Left folders[] = {
      {"quimbo-dead01", dead, false, true},
      {"quimbo-alive1", getpid(), false, false},  // its launcher still runs
      {"quimbo-nopid1", 0, false, false},         // being made this moment
      {"quimbo-held01", dead, true, false},       // a PID of another namespace, say
      {"quimbo-dead0", dead, false, false},       // not a name a launcher makes
  };
  std::vector<int> locks;
  for (const Left& f : folders) {
    const fs::path folder = fs::path(tmp.dir) / f.name;
    fs::create_directory(folder);
    std::ofstream(folder / "machine.state") << "state";
    if (f.pid != 0) std::ofstream(folder / "launcher.pid") << f.pid << "\n";
    if (f.held) {
      locks.push_back(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_EQ(flock(locks.back(), LOCK_EX | LOCK_NB), 0);
    }
  }
  const RunResult r = demo.Run("quimbo", {"--part=2"}, {{"TMPDIR", tmp.dir}});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const int lock : locks) close(lock);
  for (const Left& f : folders)
    EXPECT_EQ(fs::exists(fs::path(tmp.dir) / f.name), !f.removed) << f.name;
  // Its own folder went at its end.
  size_t left = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tmp.dir)) ++left;
  EXPECT_EQ(left, 4u);
}

TEST(Quimbo, NamesComeBackOnEveryEnd) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(DemoCopy&)> prepare;
    int status;
  };
  const Case cases[] = {
      {"part two alone", {"--part=2"}, [](DemoCopy&) {}, 0},
      {"part one restarts the machine", {"-ZOMBRIX"}, [](DemoCopy&) {}, 199},
      {"part one's help", {"/?"}, [](DemoCopy&) {}, 0},
      {"part two's program is missing", {}, [](DemoCopy& d) { d.Remove("qwpart2.dat"); }, 1},
      {"a font of part two is missing",
       {"--part=2"},
       [](DemoCopy& d) { d.Remove("qwdfnt2.001"); },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    c.prepare(demo);
    const RunResult r = demo.Run("quimbo", c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_FALSE(demo.Has("qwpart1.exe"));
    EXPECT_FALSE(demo.Has("qwpart2.exe"));
    EXPECT_TRUE(demo.Has("qwpart1.dat"));
  }
}

TEST(Quimbo, WithoutATemporaryFolderNothingIsRenamed) {
  DemoCopy demo;
  Scratch tmp;
  const std::string missing = tmp.dir + "/none";
  const RunResult r = demo.Run("quimbo", {}, {{"TMPDIR", missing}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("temporary folder"), std::string::npos) << r.err;
  ExpectBothAtRest(demo);
  EXPECT_EQ(demo.Trace(), "");
}

TEST(Quimbo, ASecondShowInTheSameFolderIsRefused) {
  DemoCopy demo;
  Scratch tmp;
  Show first(demo, {}, {}, tmp.dir);
  ASSERT_GT(AwaitPart(demo, first, "qwpart1"), 0);
  const RunResult second = demo.Run("quimbo", {});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("a show is already running in " + demo.dir()), std::string::npos)
      << second.err;
  const RunResult r = first.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  // One show played, whole: the second touched nothing on its way out.
  const std::string trace = demo.Trace();
  EXPECT_EQ(ParseTrace(trace, "qwpart1").size() > 0, true);
  EXPECT_EQ(trace.find("# qwpart1\n"), trace.rfind("# qwpart1\n"));
  EXPECT_NE(trace.find("# qwpart2\n"), std::string::npos);
  EXPECT_EQ(trace.find("# qwpart2\n"), trace.rfind("# qwpart2\n"));
  ExpectBothAtRest(demo);
  // With the first show over, the folder is free again.
  EXPECT_EQ(demo.Run("quimbo", {"--part=2"}).status, 0);
}

TEST(Quimbo, RelativePathSettingsCountFromWhereItWasStarted) {
  DemoCopy demo;
  Scratch start;
  Scratch tmp;
  fs::create_directory(start.dir + "/rel");
  Show show(demo, {"--part=2"},
            {{"VPC_TRACE", "rel/trace"},
             {"VPC_DUMP_DIR", "rel/dump"},
             {"VPC_STATE", "rel/pc.state"},
             {"VPC_CAPTURE", "rel/capture"},
             {"VPC_KEYS", "qwpart2@1:Esc"}},
            tmp.dir, start.dir);
  const RunResult r = show.Wait();
  EXPECT_EQ(r.status, 199) << r.err;
  EXPECT_NE(ReadFile(start.dir + "/rel/trace").find("# qwpart2\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(start.dir + "/rel/dump/qwpart2/final.txt"));
  EXPECT_TRUE(fs::exists(start.dir + "/rel/pc.state"));
  EXPECT_TRUE(fs::exists(start.dir + "/rel/capture/qwpart2/audio.wav"));
  EXPECT_FALSE(fs::exists(demo.Path("rel")));
}

// ---- quimbo at a terminal ------------------------------------------------------

// quimbo as the foreground job of a terminal of its own (a pseudo-terminal
// that is its controlling terminal and its stdin, stdout and stderr), with
// TOSTOP set as `stty tostop` sets it when `tostop`.
qw::testing::TerminalRun RunAtATerminal(const DemoCopy& demo, const std::vector<std::string>& args,
                                        std::map<std::string, std::string> env,
                                        const std::string& tmp, bool tostop) {
  env.emplace("VPC_DISPLAY", "headless");
  env.emplace("TMPDIR", tmp);
  qw::testing::ChildSpec child;
  child.program = demo.Path("quimbo");
  child.args = args;
  child.cwd = demo.dir();
  child.only_env = std::move(env);
  child.tostop = tostop;
  return qw::testing::RunOnATerminal(child);
}

// A part writes its complaints to the terminal it shares with the
// launcher; with `stty tostop` a writer outside the terminal's foreground
// job is stopped until someone resumes it, and nobody would.
TEST(Quimbo, APartThatWritesToATostopTerminalIsNotStopped) {
  struct Case {
    const char* what;
    bool tostop;
  };
  for (const Case c : {Case{"a plain terminal", false}, Case{"stty tostop", true}}) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    Scratch tmp;
    // A damaged machine state: the part says so on stderr before it starts.
    demo.Write("damaged.state", "not a machine state");
    const qw::testing::TerminalRun run =
        RunAtATerminal(demo, {"--part=2"},
                       {{"VPC_STATE", demo.Path("damaged.state")}, {"VPC_KEYS", "qwpart2@1:Esc"}},
                       tmp.dir, c.tostop);
    EXPECT_EQ(run.status, 199) << run.screen;
    EXPECT_NE(run.screen.find("qwpart2: " + demo.Path("damaged.state")), std::string::npos)
        << run.screen;
    EXPECT_NE(run.screen.find("part two restarted the machine"), std::string::npos) << run.screen;
    ExpectBothAtRest(demo);
    EXPECT_TRUE(IsEmptyFolder(tmp.dir));
  }
}

// ---- started without stdin, stdout or stderr -------------------------------------

// Runs ./program in the demo folder, headless, with the standard
// descriptors in `closed` closed (as `2>&-` leaves them); its exit status.
int RunWithClosed(const DemoCopy& demo, const std::string& program,
                  const std::vector<std::string>& args, std::map<std::string, std::string> env,
                  const std::vector<int>& closed) {
  env.emplace("VPC_DISPLAY", "headless");
  qw::testing::ChildSpec child;
  child.program = "./" + program;
  child.args = args;
  child.cwd = demo.dir();
  child.only_env = std::move(env);
  child.stdin_path = "";
  child.closed = closed;
  return qw::testing::RunChild(child);
}

// A file opened while stderr is closed takes its number: the complaints
// the program writes to stderr then land in that file, the frame trace
// say, unless the program keeps the number taken.
TEST(Quimbo, WithoutStandardStreamsNothingIsWrittenIntoTheFiles) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::vector<int> closed;
  };
  const Case cases[] = {
      {"quimbo without stderr", "quimbo", {"--part=2"}, {2}},
      {"quimbo without any", "quimbo", {"--part=2"}, {0, 1, 2}},
      {"quimbo without stdin", "quimbo", {"--part=2"}, {0}},
      {"part two by hand without stderr", "qwpart2.exe", {qw::kAccessCodePart2}, {2}},
      {"part two by hand without stdout and stderr", "qwpart2.exe", {qw::kAccessCodePart2},
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    Scratch tmp;
    if (std::string(c.program) == "qwpart2.exe") demo.Rename("qwpart2.dat", "qwpart2.exe");
    // A damaged machine state: the part complains on stderr before it
    // starts its trace.
    demo.Write("damaged.state", "not a machine state");
    const int status = RunWithClosed(demo, c.program, c.args,
                                     {{"VPC_STATE", demo.Path("damaged.state")},
                                      {"VPC_TRACE", demo.Path("trace")},
                                      {"VPC_KEYS", "qwpart2@1:Esc"},
                                      {"TMPDIR", tmp.dir}},
                                     c.closed);
    EXPECT_EQ(status, 199);
    const std::string trace = demo.Trace();
    ASSERT_NE(trace.find("# qwpart2\n"), std::string::npos) << trace.substr(0, 300);
    // A section's name or FRAME MS MODE HASH: nothing else.
    size_t begin = 0;
    int frames = 0;
    while (begin < trace.size()) {
      size_t end = trace.find('\n', begin);
      if (end == std::string::npos) end = trace.size();
      const std::string line = trace.substr(begin, end - begin);
      begin = end + 1;
      if (line.rfind("# ", 0) == 0) continue;
      int frame = 0;
      double ms = 0;
      char mode[64], hash[64];
      EXPECT_EQ(std::sscanf(line.c_str(), "%d %lf %63s %63s", &frame, &ms, mode, hash), 4)
          << "a stray line in the trace: " << line;
      ++frames;
    }
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(IsEmptyFolder(tmp.dir));
  }
}

// A file size limit (`ulimit -f`) counts the files a show writes, and
// nothing else: under one smaller than the launcher's frame memory the
// show plays as without; under one smaller than the machine state the part
// passes on, the show ends with the status of a lost write and a line
// naming that file, never by the limit's signal, and the names come back.
TEST(Quimbo, AFileSizeLimitCountsOnlyTheFilesTheShowWrites) {
  const std::map<std::string, std::string> settings = {{"VPC_KEYS", "qwpart2@3:Esc"}};
  DemoCopy unlimited;
  const RunResult plain = unlimited.Run("quimbo", {"--part=2"}, settings);
  ASSERT_EQ(plain.status, 199) << plain.err;
  struct Case {
    uint64_t bytes;
    int status;
    const char* said;  // a line of stderr, as a pattern; empty: as without
  };
  const Case cases[] = {
      {2 << 20, 199, ""},
      {128 << 10, 196, "qwpart2: cannot write /.*/machine\\.state: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    DemoCopy demo;
    Scratch tmp;
    demo.LimitFileSize(c.bytes);
    auto env = settings;
    env["TMPDIR"] = tmp.dir;
    const RunResult r = demo.Run("quimbo", {"--part=2"}, env);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.said == '\0') {
      EXPECT_EQ(r.err, plain.err);
    } else {
      EXPECT_TRUE(std::regex_search(r.err, std::regex(std::string("(^|\n)") + c.said + "\n")))
          << r.err;
    }
    EXPECT_TRUE(demo.Trace() == unlimited.Trace()) << "the frames differ";
    EXPECT_TRUE(demo.Has("qwpart2.dat"));
    EXPECT_FALSE(demo.Has("qwpart2.exe"));
    EXPECT_TRUE(IsEmptyFolder(tmp.dir));
  }
}

}  // namespace
