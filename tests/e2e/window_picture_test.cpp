// The window as a person sees it, on a virtual X display at 1280x1024:
// what the screen shows (a screenshot of the real window) and what the
// speakers get (SDL's disk audio driver writes the stream it plays), with
// real key events sent to the window.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/demo_run.h"
#include "tests/host/test_files.h"
#include "tests/support/window_script.h"
#include "vpc/host/quoted.h"

namespace {

using vpc::host::testing::Picture;
using vpc::host::testing::ReadPng;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether the run found no display and so ran headless: quimbo says so on
// its stderr, which is the run's log unless the script kept it in a file
// of its own ("show.err", "err15").
bool FoundNoDisplay(const DemoCopy& demo) {
  if (ReadFile(demo.Path("run.log")).find("no display") != std::string::npos) return true;
  for (const auto& entry : std::filesystem::directory_iterator(demo.dir())) {
    const std::string name = entry.path().filename();
    if ((entry.path().extension() == ".err" || name.rfind("err", 0) == 0) &&
        ReadFile(entry.path().string()).find("no display") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Runs `script` with bash under its own Xvfb; returns its exit status.
int UnderX(const DemoCopy& demo, const std::string& script) {
  const std::string file = demo.Path("run.sh");
  // Under the leak checker: the D-Bus library SDL talks to keeps a block
  // for the life of the process, which is its own affair.
  std::ofstream(demo.Path("leaks.supp")) << "leak:libdbus-1.so\n";
  std::ofstream(file) << "set -u\ncd '" << demo.dir() << "'\n"
                      << "export LSAN_OPTIONS=suppressions='" << demo.Path("leaks.supp") << "'\n"
                      << script;
  // xvfb-run -a takes the first display number no lock file claims, so
  // runs started at the same moment can pick the same one and one of them
  // finds no display: each starts its search at a number of its own, and
  // a run that found no display is tried again.
  // The script's own status is kept in a file: xvfb-run's exit status is
  // its own when it fails to tidy its temporary folder after the script
  // ended (it does, now and then, on a loaded machine).
  const std::string kept = demo.Path("run.status");
  int status = -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::remove(kept.c_str());
    const int first = 100 + static_cast<int>((getpid() * 7 + attempt * 131) % 800);
    const std::string command = "xvfb-run -a -n " + std::to_string(first) +
                                " -s '-screen 0 1280x1024x24' bash -c 'bash \"$0\"; s=$?; "
                                "echo $s > \"$1\"; exit $s' '" + file + "' '" + kept + "' >'" +
                                demo.Path("run.log") + "' 2>&1";
    status = std::system(command.c_str());
    if (!FoundNoDisplay(demo)) break;
  }
  const std::string script_status = ReadFile(kept);
  if (!script_status.empty()) return std::atoi(script_status.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using qw::testing::AwaitTitle;
using qw::testing::AwaitTraceLines;
const std::string kFindWindow = qw::testing::FindShowWindow();
// The show's end: its exit status kept in the file "status".
const std::string kKeepShowStatus = "wait $pid\necho $? >status\nexit 0\n";

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xvfb-run", "xdotool", "xprop", "import"})
      ASSERT_TRUE(Have(tool)) << tool << " is missing (scripts/debian-packages.txt lists it)";
  }
};

// The initialization screen, scaled the sharp way into a 1280x960 window:
// each vertical stroke of the title bar's text comes out as wide as its
// width in the VGA's picture times 1280 / 720, the same for every stroke
// of a width; scaled to the nearest pixel they are 1 or 2 pixels at random.
TEST_F(WindowTest, SharpTitleStrokesAreEvenlyWide) {
  DemoCopy demo;
  const int status = UnderX(demo, std::string(
      "VPC_SCALE=sharp VPC_DUMP_DIR=dump VPC_DUMP_AT=1,1.5 SDL_AUDIODRIVER=dummy ./quimbo &\n"
      "pid=$!\n") + kFindWindow +
      // A watched part makes its next frame only once the window has
      // taken the last one: by its dump at 1.5 s the window shows a
      // frame after 1 s, however slowly the host ran.
      "for i in $(seq 300); do [ -f dump/qwpart1/1500.png ] && break; sleep 0.1; done\n"
      "import -window \"$wid\" PNG24:shot.png\n"
      "kill -TERM $pid; wait $pid\n"
      "exit 0\n");
  ASSERT_EQ(status, 0) << ReadFile(demo.Path("run.log"));
  const Picture frame = ReadPng(demo.Path("dump/qwpart1/1000.png"));
  const Picture shot = ReadPng(demo.Path("shot.png"));
  ASSERT_TRUE(frame.ok && shot.ok) << ReadFile(demo.Path("run.log"));
  ASSERT_EQ(frame.width, 720);
  ASSERT_EQ(frame.height, 400);
  ASSERT_EQ(shot.width, 1280);
  ASSERT_EQ(shot.height, 960);
  const double across = 1280.0 / 720, down = 960.0 / 400;
  // Text (yellow) on the title bar (red): how much of a pixel is text, by
  // its green, which the red lacks.
  auto text = [](uint32_t rgb) { return ((rgb >> 8) & 0xFF) / 255.0; };
  int strokes = 0;
  for (int y = 3; y <= 12; ++y) {
    // A window row wholly inside frame row y.
    const int row = static_cast<int>(std::ceil(y * down));
    ASSERT_LE(row + 1, (y + 1) * down);
    std::vector<double> least(4, 1e9), most(4, 0);
    for (int x = 0; x < 720;) {
      if (text(frame.pixels[y * 720 + x]) < 0.5) {
        ++x;
        continue;
      }
      int end = x;
      while (end < 720 && text(frame.pixels[y * 720 + end]) >= 0.5) ++end;
      const int width = end - x;
      double weight = 0;
      const int from = static_cast<int>(std::floor(x * across));
      const int to = static_cast<int>(std::ceil(end * across));
      for (int wx = from; wx < to && wx < 1280; ++wx) weight += text(shot.pixels[row * 1280 + wx]);
      EXPECT_NEAR(weight, width * across, 0.1)
          << "stroke at " << x << "," << y << ", " << width << " wide";
      if (width < 4) {
        least[width] = std::min(least[width], weight);
        most[width] = std::max(most[width], weight);
      }
      ++strokes;
      x = end;
    }
    for (int w = 1; w < 4; ++w) {
      if (most[w] > 0) {
        EXPECT_LE(most[w] - least[w], 0.1) << "strokes " << w << " wide, row " << y;
      }
    }
  }
  EXPECT_GT(strokes, 100);  // the title's letters were there to measure
}

std::vector<int16_t> ReadSamples(const std::string& path, size_t skip_bytes = 0) {
  const std::string bytes = ReadFile(path);
  std::vector<int16_t> s;
  if (bytes.size() <= skip_bytes) return s;
  s.resize((bytes.size() - skip_bytes) / 2);
  std::memcpy(s.data(), bytes.data() + skip_bytes, s.size() * 2);
  return s;
}

// Pause (F9) held in part two's music: the virtual clock stands still, so
// the window shows every frame at the virtual time a headless run shows
// it, with the same picture, the pause nowhere in them. (What the sound
// does across the pause, where its stream stops and goes on and how it
// fades, is the sound queue's, told by its own counters in its tests: the
// speakers' real-time output would say as much about the host's load.)
TEST_F(WindowTest, APauseLeavesEveryFrameAtItsVirtualTime) {
  DemoCopy demo;
  const std::string keys = "qwpart2@9:Esc quimbo@1:Enter";
  const RunResult headless = demo.Run("quimbo", {"--part=2"}, {{"VPC_KEYS", keys}});
  ASSERT_EQ(headless.status, 199) << headless.err;
  const auto unpaused = ParseTrace(demo.Trace(), "qwpart2");
  const int status = UnderX(demo,
      "SDL_AUDIODRIVER=dummy VPC_TRACE=window.trace VPC_KEYS='" + keys +
      "' ./quimbo --part=2 &\n"
      "pid=$!\n" + kFindWindow +
      // Into the music, then paused until the title says so, and on again.
      AwaitTraceLines("window.trace", "qwpart2", 350) +
      "xdotool key F9\n" + AwaitTitle("paused") +
      "xdotool getwindowname \"$wid\" > paused.txt\n"
      "sed -n '/^# qwpart2/,$p' window.trace | wc -l > frames_at_pause.txt\n"
      "sleep 1\n"
      "sed -n '/^# qwpart2/,$p' window.trace | wc -l > frames_after_pause.txt\n"
      "xdotool key F9\n"
      "wait $pid\n");
  ASSERT_EQ(status, 199) << ReadFile(demo.Path("run.log"));  // Esc in part two: the restart
  EXPECT_NE(ReadFile(demo.Path("paused.txt")).find("paused"), std::string::npos)
      << ReadFile(demo.Path("paused.txt"));
  // Paused, no frame is made, however long the pause lasts.
  EXPECT_EQ(ReadFile(demo.Path("frames_at_pause.txt")),
            ReadFile(demo.Path("frames_after_pause.txt")));
  const auto watched = ParseTrace(ReadFile(demo.Path("window.trace")), "qwpart2");
  ASSERT_GT(watched.size(), 500u);
  ASSERT_EQ(watched.size(), unpaused.size());
  for (size_t i = 0; i < watched.size(); ++i) {
    ASSERT_EQ(watched[i].frame, unpaused[i].frame);
    ASSERT_EQ(watched[i].ms, unpaused[i].ms) << "frame " << watched[i].frame;
    ASSERT_EQ(watched[i].hash, unpaused[i].hash) << "frame " << watched[i].frame;
  }
}

// VPC_VOLUME sets the level the sound plays at; F11 raises it by 10 and
// the title says so for a moment; paused, the title says "paused".
TEST_F(WindowTest, VolumeSettingKeysAndTitle) {
  DemoCopy demo;
  const std::string keys = "qwpart2@9:Esc quimbo@1:Enter";
  const RunResult heard = demo.Run("quimbo", {"--part=2"},
                                   {{"VPC_CAPTURE", demo.Path("capture")}, {"VPC_KEYS", keys}});
  const std::vector<int16_t> made = ReadSamples(demo.Path("capture/qwpart2/audio.wav"), 44);
  ASSERT_GT(made.size(), 48000u * 2 * 8) << heard.err;
  const int status = UnderX(demo,
      "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=played.raw VPC_VOLUME=50 VPC_TRACE=trace.txt "
      "VPC_KEYS='" + keys + "' ./quimbo --part=2 &\n"
      "pid=$!\n" + kFindWindow +
      AwaitTraceLines("trace.txt", "qwpart2", 350) +
      // Each title is read once the window shows it, however busy the host:
      // the volume's stands for a moment only, so every title the window
      // takes is written down as it comes.
      "stdbuf -oL xprop -spy -id \"$wid\" WM_NAME > titles.txt 2>/dev/null &\n"
      "spy=$!\n"
      "for i in $(seq 300); do [ -s titles.txt ] && break; sleep 0.1; done\n"
      "xdotool key F11\n"
      "for i in $(seq 300); do grep -q 'volume 60%' titles.txt && break; sleep 0.1; done\n"
      "grep 'volume 60%' titles.txt > louder.txt\n"
      "kill $spy\n"
      "xdotool key F9\n" + AwaitTitle("paused") +
      "xdotool getwindowname \"$wid\" > paused.txt\n"
      "xdotool key F9\n"
      "for i in $(seq 300); do\n"
      "  xdotool getwindowname \"$wid\" > later.txt\n"
      "  grep -qE 'paused|volume' later.txt || break; sleep 0.1\n"
      "done\n" +
      "wait $pid\n");
  ASSERT_EQ(status, 199) << ReadFile(demo.Path("run.log"));
  EXPECT_NE(ReadFile(demo.Path("louder.txt")).find("volume 60%"), std::string::npos)
      << ReadFile(demo.Path("louder.txt"));
  EXPECT_NE(ReadFile(demo.Path("paused.txt")).find("paused"), std::string::npos)
      << ReadFile(demo.Path("paused.txt"));
  const std::string later = ReadFile(demo.Path("later.txt"));
  EXPECT_EQ(later.find("paused"), std::string::npos) << later;
  EXPECT_EQ(later.find("volume"), std::string::npos) << later;

  // Before F11 the sound is the PC's at half its level: some 10 ms piece
  // of it is, sample for sample (rounded), a piece of what the PC made
  // halved. (A busy host may run the queue dry now and then; the pieces
  // between are still whole.)
  const std::vector<int16_t> played = ReadSamples(demo.Path("played.raw"));
  size_t first = 0;
  while (first < played.size() && played[first] == 0) ++first;
  const size_t piece = 10 * 48 * 2;
  bool found = false;
  for (size_t at = first + 48000; !found && at + piece < first + 5 * 48000 * 2 &&
                                          at + piece < played.size();
       at += piece) {
    int loudest = 0;
    for (size_t i = 0; i < piece; ++i) loudest = std::max(loudest, std::abs(int{played[at + i]}));
    if (loudest < 500) continue;  // silence would match anything silent
    for (size_t m = 0; !found && m + piece <= made.size(); m += 2) {
      size_t i = 0;
      while (i < piece && std::abs(played[at + i] - std::lround(made[m + i] * 0.5)) <= 1) ++i;
      found = i == piece;
    }
  }
  EXPECT_TRUE(found) << "no stretch of the sound played at half the PC's level";
}

// What the window has to say on stderr (no sound device, a screenshot)
// names the program that says it, as every other complaint does: the
// launcher for a show, the part for a part started by hand.
TEST_F(WindowTest, TheWindowsMessagesNameTheProgram) {
  DemoCopy demo;
  const int status = UnderX(demo, std::string(
      "SDL_AUDIODRIVER=nosuchdriver VPC_KEYS='qwpart2@4:Esc' VPC_DUMP_DIR=dump "
      "VPC_DUMP_AT=0.5 ./quimbo --part=2 2>show.err &\n"
      "pid=$!\n") + kFindWindow +
      // Until the window has a picture to shoot, F12 has nothing to do: by
      // the part's dump at 0.5 s it has had many.
      "for i in $(seq 300); do [ -f dump/qwpart2/500.png ] && break; sleep 0.1; done\n"
      "xdotool key --window \"$wid\" F12\n"
      "for i in $(seq 300); do grep -q screenshot show.err && break; sleep 0.1; done\n" +
      AwaitTitle("press any key") +
      "xdotool key --window \"$wid\" Return\n"
      "wait $pid\n"
      "mv qwpart1.dat qwpart1.exe\n"
      "SDL_AUDIODRIVER=nosuchdriver ./qwpart1.exe wrong-code 2>part.err\n"
      "exit 0\n");
  ASSERT_EQ(status, 0) << ReadFile(demo.Path("run.log"));
  const std::string show = ReadFile(demo.Path("show.err"));
  const std::string part = ReadFile(demo.Path("part.err"));
  const std::string silent = ": no audio device, playing silently";
  EXPECT_NE(show.find("quimbo" + silent), std::string::npos) << show;
  EXPECT_EQ(show.find(silent), show.rfind(silent)) << "said more than once: " << show;
  // The first free name, shown as every path is (shortened in its middle
  // when long).
  const std::string shot = "quimbo: screenshot " + vpc::QuotedPath(demo.Path("qwshot-0001.png"));
  EXPECT_NE(show.find(shot + "\n"), std::string::npos) << show;
  EXPECT_TRUE(demo.Has("qwshot-0001.png")) << show;
  // The picture as the window shows it: 4:3, never smaller than 960 x 720.
  const Picture screenshot = ReadPng(demo.Path("qwshot-0001.png"));
  ASSERT_TRUE(screenshot.ok);
  EXPECT_EQ(screenshot.width * 3, screenshot.height * 4) << screenshot.width << "x" << screenshot.height;
  EXPECT_GE(screenshot.width, 960);
  EXPECT_NE(part.find("qwpart1" + silent), std::string::npos) << part;
  for (const std::string& err : {show, part}) {
    EXPECT_EQ(err.find("qw:"), std::string::npos) << err;
  }
}

// Started from a terminal where `stty tostop` is set, the show's part
// writes its complaints to that terminal from outside its foreground
// job; that must not stop the part (and with it the show) for good.
TEST_F(WindowTest, AShowFromATostopTerminalPlaysToThePrompt) {
  DemoCopy demo;
  demo.Write("damaged.state", "not a machine state");
  const int status = UnderX(demo, std::string(
      "script -qec \"stty tostop; SDL_AUDIODRIVER=dummy VPC_STATE=damaged.state "
      "VPC_KEYS='qwpart2@2:Esc' ./quimbo --part=2; echo status=\\$?\" /dev/null >tty.out &\n"
      "pid=$!\n") + kFindWindow +
      AwaitTitle("press any key") +
      "xdotool key --window \"$wid\" Return\n"
      "for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "kill $pid 2>/dev/null\n"
      "wait $pid\n"
      "exit 0\n");
  ASSERT_EQ(status, 0) << ReadFile(demo.Path("run.log"));
  const std::string terminal = ReadFile(demo.Path("tty.out"));
  EXPECT_NE(terminal.find("qwpart2: " + demo.Path("damaged.state")), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("status=199"), std::string::npos) << terminal;
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
  EXPECT_FALSE(demo.Has("qwpart2.exe"));
}

// A window closed during part one ends the show there, told once, by the
// launcher, with the status of a closed window; the part says nothing of
// it, and the window's sound counters are not told unless asked for.
TEST_F(WindowTest, AClosedWindowIsToldOnceByTheLauncher) {
  DemoCopy demo;
  const int status = UnderX(demo, std::string(
      // The leak checker's note of the suppression it used is no message
      // of the show's.
      "LSAN_OPTIONS=\"$LSAN_OPTIONS:print_suppressions=0\" SDL_AUDIODRIVER=dummy ./quimbo "
      "2>show.err &\n"
      "pid=$!\n") + kFindWindow +
      AwaitTitle("part one") +
      "'" QW_CLOSE_WINDOW "' \"$wid\"\n" + kKeepShowStatus);
  ASSERT_EQ(status, 0) << ReadFile(demo.Path("run.log"));
  const std::string show = ReadFile(demo.Path("show.err"));
  EXPECT_EQ(ReadFile(demo.Path("status")), "198\n") << show;
  EXPECT_EQ(show,
            "quimbo: part one was ended by closing its window (status 198); part two is not "
            "started\n");
  EXPECT_TRUE(demo.Has("qwpart1.dat"));
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
}

// A stop signal while the show waits at the prompt ends it as a stop
// signal, not as a closed window.
TEST_F(WindowTest, AStopSignalAtThePromptIsToldAsSuch) {
  DemoCopy demo;
  const int status = UnderX(demo, std::string(
      "mkdir tmp\n"
      "TMPDIR=$PWD/tmp SDL_AUDIODRIVER=dummy VPC_KEYS='qwpart2@2:Esc' ./quimbo --part=2 "
      "2>show.err &\n"
      "pid=$!\n") + kFindWindow +
      AwaitTitle("press any key") +
      "kill -TERM $pid\n" + kKeepShowStatus);
  ASSERT_EQ(status, 0) << ReadFile(demo.Path("run.log"));
  const std::string show = ReadFile(demo.Path("show.err"));
  EXPECT_EQ(ReadFile(demo.Path("status")), "143\n") << show;
  EXPECT_NE(show.find("quimbo: part two restarted the machine"), std::string::npos) << show;
  EXPECT_NE(show.find("quimbo: stopped by signal 15"), std::string::npos) << show;
  EXPECT_EQ(show.find("window closed"), std::string::npos) << show;
  EXPECT_TRUE(std::filesystem::is_empty(demo.Path("tmp")));
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
}

// A part killed by a signal, in a window as headless, ends the show at
// once with 128 + N: no DOS prompt waits for a key, and the launcher and
// its temporary folder go. A signal the part may catch ends it at its
// frame's end, its trace written to there.
TEST_F(WindowTest, APartKilledByASignalEndsTheShowWithoutThePrompt) {
  DemoCopy demo;
  const int signals[] = {SIGHUP, SIGINT, SIGKILL, SIGTERM};
  std::string script;
  for (const int signal : signals) {
    const std::string n = std::to_string(signal);
    script += "mkdir tmp" + n + "\n"
              "TMPDIR=$PWD/tmp" + n + " SDL_AUDIODRIVER=dummy VPC_TRACE=trace" + n +
              " ./quimbo --part=2 2>err" + n + " &\n"
              "pid=$!\n" + kFindWindow +
              "for i in $(seq 300); do grep -qx '# qwpart2' trace" + n +
              " 2>/dev/null && break; sleep 0.1; done\n"
              "kill -" + n + " $(tr -d ' ' </proc/$pid/task/$pid/children)\n"
              // At the prompt it would wait for ever: a stop signal ends that.
              "for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
              "kill -0 $pid 2>/dev/null && { echo waited >waited" + n + "; kill -TERM $pid; }\n"
              "wait $pid; echo $? >status" + n + "\n";
  }
  ASSERT_EQ(UnderX(demo, script + "exit 0\n"), 0) << ReadFile(demo.Path("run.log"));
  for (const int signal : signals) {
    const std::string n = std::to_string(signal);
    SCOPED_TRACE("signal " + n);
    const std::string err = ReadFile(demo.Path("err" + n));
    EXPECT_FALSE(demo.Has("waited" + n)) << "the prompt waited for a key";
    EXPECT_EQ(ReadFile(demo.Path("status" + n)), std::to_string(128 + signal) + "\n") << err;
    const std::string told = "quimbo: part two was killed by signal " + n + " (status " +
                             std::to_string(128 + signal) + ")\n";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(err.find("killed"), err.rfind("killed")) << err;
    EXPECT_TRUE(std::filesystem::is_empty(demo.Path("tmp" + n)));
    EXPECT_TRUE(demo.Has("qwpart2.dat"));
    if (signal != SIGKILL) {
      const std::string trace = ReadFile(demo.Path("trace" + n));
      EXPECT_FALSE(ParseTrace(trace, "qwpart2").empty()) << trace;
      EXPECT_EQ(trace.back(), '\n');
    }
  }
}

// A video that cannot be made while a person watches: the show goes on
// as without it, to its end and the prompt, with one line saying why and
// that it goes on unrecorded; the old video stays, no scratch file is left.
TEST_F(WindowTest, AWatchedShowGoesOnWhenItsVideoCannotBeMade) {
  DemoCopy demo;
  const std::string keys = "qwpart2@2:Esc";
  DemoCopy headless;
  ASSERT_EQ(headless.Run("quimbo", {"--part=2"}, {{"VPC_KEYS", keys}}).status, 199);
  demo.Write("show.mp4", "the old video");
  const std::string path = PutDyingEncoder(demo, "Conversion failed");
  const int status = UnderX(demo, std::string(
      "PATH='" + path + "' SDL_AUDIODRIVER=dummy VPC_TRACE=trace VPC_CAPTURE=show.mp4 "
      "VPC_KEYS='" + keys + "' ./quimbo --part=2 2>show.err &\n"
      "pid=$!\n") + kFindWindow +
      AwaitTitle("press any key") +
      "xdotool key --window \"$wid\" Return\n" + kKeepShowStatus);
  ASSERT_EQ(status, 0) << ReadFile(demo.Path("run.log"));
  const std::string show = ReadFile(demo.Path("show.err"));
  // The part's end decides the status, as the show's would unrecorded.
  EXPECT_EQ(ReadFile(demo.Path("status")), "199\n") << show;
  const std::string told =
      "quimbo: capture: ffmpeg stopped taking frames for " + vpc::QuotedPath(demo.Path("show.mp4")) +
      ": Conversion failed; the show goes on unrecorded\n";
  EXPECT_NE(show.find(told), std::string::npos) << show;
  EXPECT_EQ(show.find("capture"), show.rfind("capture")) << show;
  EXPECT_NE(show.find("quimbo: part two restarted the machine"), std::string::npos) << show;
  EXPECT_TRUE(demo.Trace() == headless.Trace()) << "the frames differ from a headless run's";
  EXPECT_EQ(ReadFile(demo.Path("show.mp4")), "the old video");
  for (const auto& e : std::filesystem::directory_iterator(demo.dir())) {
    const std::string name = e.path().filename();
    EXPECT_NE(name.rfind("show.mp4.", 0), 0u) << name << " was left behind";
  }
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
}

// A paused window waits on its events, which no signal wakes; a stop
// signal to the launcher still ends the show there and then, paused or not.
TEST_F(WindowTest, AStopSignalEndsAPausedShow) {
  DemoCopy demo;
  const int signals[] = {SIGHUP, SIGTERM};
  std::string script;
  for (const int signal : signals) {
    const std::string n = std::to_string(signal);
    // quimbo's stderr stays the script's: a run that found no display is
    // told by it, and tried again.
    script += "mkdir -p tmp" + n + "\n"
              "TMPDIR=$PWD/tmp" + n + " SDL_AUDIODRIVER=dummy VPC_TRACE=trace" + n +
              " ./quimbo --part=2 &\n"
              "pid=$!\n" + kFindWindow +
              "for i in $(seq 300); do grep -qx '# qwpart2' trace" + n +
              " 2>/dev/null && break; sleep 0.1; done\n"
              "xdotool key F9\n" + AwaitTitle("paused") +
              "kill -" + n + " $pid\n"
              "for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
              "kill -0 $pid 2>/dev/null && { echo waited >waited" + n + "; xdotool key F9; }\n"
              "wait $pid; echo $? >status" + n + "\n";
  }
  ASSERT_EQ(UnderX(demo, script + "exit 0\n"), 0) << ReadFile(demo.Path("run.log"));
  const std::string log = ReadFile(demo.Path("run.log"));
  std::string told;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("quimbo:", 0) == 0) told += line + "\n";
  EXPECT_EQ(told, "quimbo: stopped by signal 1\nquimbo: stopped by signal 15\n") << log;
  for (const int signal : signals) {
    const std::string n = std::to_string(signal);
    SCOPED_TRACE("signal " + n);
    EXPECT_FALSE(demo.Has("waited" + n)) << "the pause held the show past the signal";
    EXPECT_EQ(ReadFile(demo.Path("status" + n)), std::to_string(128 + signal) + "\n") << log;
    EXPECT_TRUE(std::filesystem::is_empty(demo.Path("tmp" + n)));
    EXPECT_TRUE(demo.Has("qwpart2.dat"));
  }
}

}  // namespace

namespace {

// The frame lines of `program` in a trace, one list for each run of it
// (a show that starts again runs it again).
std::vector<std::vector<std::string>> Runs(const std::string& trace, const std::string& program) {
  std::vector<std::vector<std::string>> runs;
  std::istringstream in(trace);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') {
      section = line.substr(2);
      if (section == program) runs.emplace_back();
    } else if (section == program && !line.empty()) {
      runs.back().push_back(line);
    }
  }
  return runs;
}

// Waits until the trace holds `runs` runs of `program`, the last with the
// frames the checks need (one more, as the last may be half written):
// lines reach the file a block at a time, once a run has played a while,
// and a loaded machine takes longer to get there. A run that never gets
// there fails the script here, not the checks later.
std::string AwaitRuns(const std::string& program, int runs) {
  return "for i in $(seq 1600); do\n"
         "  awk '/^# / { s = $2 } /^# " + program + "/ { h++; n = 0; next }\n"
         "       s == \"" + program + "\" { n++ }\n"
         "       END { exit !(h >= " + std::to_string(runs) + " && n >= 7) }' trace && break\n"
         "  [ $i -eq 1600 ] && { echo 'run " + std::to_string(runs) +
         " wrote no frames'; kill -TERM $pid; exit 3; }\n"
         "  sleep 0.05\n"
         "done\n";
}

// A run the keys started, cut where the next key (or the end of the
// test) stopped it, without its last line, which may be half written: it
// must be the uninterrupted show's `whole` lines from its first on.
void ExpectPartOfTheWholeRun(std::vector<std::string> run, const std::vector<std::string>& whole) {
  if (!run.empty()) run.pop_back();
  ASSERT_GT(run.size(), 5u);
  const auto from = std::find(whole.begin(), whole.end(), run.front());
  ASSERT_NE(from, whole.end()) << run.front() << " is no frame of the whole show";
  ASSERT_LE(run.size(), static_cast<size_t>(whole.end() - from));
  EXPECT_TRUE(std::equal(run.begin(), run.end(), from));
}

double Ms(const std::string& line) { return std::stod(line.substr(line.find(' ') + 1)); }

// The first frame of each chapter of `program` by its name: "FRAME MS ".
std::map<std::string, std::string> ChapterFrames(const DemoCopy& demo, const std::string& of) {
  std::map<std::string, std::string> frames;
  std::istringstream in(ReadFile(demo.Path("chapters.txt")));
  std::string line, program, name, frame, ms;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    if (line[0] != '#' && fields >> program >> name >> frame >> ms && program == of && name != "end")
      frames[name] = frame + " " + ms + " ";
  }
  return frames;
}

// The uninterrupted show's frames of `program`, headless (`args` to
// quimbo, no option).
std::vector<std::string> WholeRun(DemoCopy& demo, const std::string& program,
                                  std::vector<std::string> args) {
  const RunResult whole = demo.Run("quimbo", std::move(args), {{"VPC_TRACE", demo.Path("whole.trace")}});
  EXPECT_EQ(whole.status, 0) << whole.err;
  const auto runs = Runs(ReadFile(demo.Path("whole.trace")), program);
  return runs.empty() ? std::vector<std::string>{} : runs.front();
}

}  // namespace

// The show keys in the window: Page Down during the initialization screen
// starts the show again at the crash's first frame, Right there 10 s on;
// each time the trace goes on exactly as the whole show's from the frame
// the seek landed on.
TEST_F(WindowTest, ShowKeysStartTheShowAgainAtTheNextChapterAndTenSecondsOn) {
  DemoCopy demo;
  const std::vector<std::string> lines = WholeRun(demo, "qwpart1", {});
  ASSERT_FALSE(lines.empty());
  const std::string crash = ChapterFrames(demo, "qwpart1")["crash"];
  ASSERT_FALSE(crash.empty());
  const int status = UnderX(demo, std::string(
      "VPC_TRACE=trace SDL_AUDIODRIVER=dummy ./quimbo &\n"
      "pid=$!\n") + kFindWindow + AwaitTraceLines("trace", "qwpart1", 60) +
      "xdotool key --window \"$wid\" Next\n" + AwaitRuns("qwpart1", 2) +
      "xdotool key --window \"$wid\" Right\n" + AwaitRuns("qwpart1", 3) +
      "kill -TERM $pid; wait $pid\n"
      "exit 0\n");
  ASSERT_EQ(status, 0) << ReadFile(demo.Path("run.log"));
  const auto runs = Runs(ReadFile(demo.Path("trace")), "qwpart1");
  ASSERT_EQ(runs.size(), 3u) << ReadFile(demo.Path("run.log"));
  ASSERT_GT(runs[1].size(), 6u);
  EXPECT_EQ(runs[1].front().rfind(crash, 0), 0u) << runs[1].front();
  for (size_t r = 1; r < runs.size(); ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    ExpectPartOfTheWholeRun(runs[r], lines);
  }
  // Right went 10 s on from where the crash had come to.
  EXPECT_GE(Ms(runs[2].front()), Ms(runs[1][runs[1].size() - 2]) + 10000);
}

// In the cheat menu an option opened, Page Down goes back to the
// uninterrupted show: it starts again without the option at the first
// frame of the chapter after the moment the menu stood at, and plays on
// as the whole show does.
TEST_F(WindowTest, AShowKeyInTheCheatMenuGoesBackToTheUninterruptedShow) {
  DemoCopy demo;
  const std::vector<std::string> lines = WholeRun(demo, "qwpart1", {});
  ASSERT_FALSE(lines.empty());
  const std::map<std::string, std::string> chapters = ChapterFrames(demo, "qwpart1");
  // The menu stands from about 9 s of part one on and waits for its keys.
  const int status = UnderX(demo, std::string(
      "VPC_TRACE=trace SDL_AUDIODRIVER=dummy ./quimbo -NANXL &\n"
      "pid=$!\n") + kFindWindow + AwaitTraceLines("trace", "qwpart1", 700) +
      "xdotool key --window \"$wid\" Next\n" + AwaitRuns("qwpart1", 2) +
      "kill -TERM $pid; wait $pid\n"
      "exit 0\n");
  ASSERT_EQ(status, 0) << ReadFile(demo.Path("run.log"));
  const auto runs = Runs(ReadFile(demo.Path("trace")), "qwpart1");
  ASSERT_EQ(runs.size(), 2u) << ReadFile(demo.Path("run.log"));
  ASSERT_GT(runs[0].size(), 700u);
  ASSERT_GT(runs[1].size(), 6u);
  // The menu's run is not the show's: its frames from 9 s on are others.
  EXPECT_NE(runs[0][690], lines[690]);
  const std::string& landed = runs[1].front();
  EXPECT_TRUE(std::any_of(chapters.begin(), chapters.end(),
                          [&](const auto& c) { return landed.rfind(c.second, 0) == 0; }))
      << landed << " is no chapter's first frame";
  EXPECT_GT(Ms(landed), Ms(runs[0][699]));
  ExpectPartOfTheWholeRun(runs[1], lines);
}

// At the prompt after a restart, Right goes back into the show: part two
// starts again 10 s on from where the restart came, unwatched to there,
// and plays on as its uninterrupted run does.
TEST_F(WindowTest, AShowKeyAtThePromptAfterARestartGoesBackIntoTheShow) {
  DemoCopy demo;
  const std::vector<std::string> lines = WholeRun(demo, "qwpart2", {"--part=2"});
  ASSERT_FALSE(lines.empty());
  const int status = UnderX(demo, std::string(
      "VPC_TRACE=trace SDL_AUDIODRIVER=dummy VPC_KEYS='qwpart2@2:Esc' ./quimbo --part=2 "
      "2>show.err &\n"
      "pid=$!\n") + kFindWindow + AwaitTitle("press any key") +
      "xdotool key --window \"$wid\" Right\n" + AwaitRuns("qwpart2", 2) +
      "kill -TERM $pid; wait $pid\n"
      "exit 0\n");
  ASSERT_EQ(status, 0) << ReadFile(demo.Path("run.log"));
  const std::string told = ReadFile(demo.Path("show.err"));
  EXPECT_NE(told.find("part two restarted the machine"), std::string::npos) << told;
  const auto runs = Runs(ReadFile(demo.Path("trace")), "qwpart2");
  ASSERT_EQ(runs.size(), 2u) << ReadFile(demo.Path("run.log"));
  ASSERT_FALSE(runs[0].empty());
  ASSERT_GT(runs[1].size(), 6u);
  // The restart's run ended on its last frame; the show goes on 10 s
  // after it, on the first frame there.
  const double to = Ms(runs[0].back()) + 10000;
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [&](const std::string& l) { return Ms(l) >= to; });
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(runs[1].front(), *first);
  ExpectPartOfTheWholeRun(runs[1], lines);
}
