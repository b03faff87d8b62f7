// Captures of a whole program run: a video file sounds as the folder form's
// WAV does, the same run gives the same bytes, a capture name of no known
// form stops everything before it starts, and a headless run in a terminal
// shows how far it is.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"

namespace fs = std::filesystem;

namespace {

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// A file's sound, decoded to 48 kHz stereo 16-bit.
std::vector<int16_t> Sound(const std::string& file) {
  const std::string raw = Output("ffmpeg -v error -nostdin -i '" + file +
                                 "' -map 0:a:0 -f s16le -ac 2 -ar 48000 -");
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// The level of each whole second, as root mean square.
std::vector<double> LevelPerSecond(const std::vector<int16_t>& s) {
  std::vector<double> levels;
  for (size_t from = 0; from + 96000 <= s.size(); from += 96000) {
    double sum = 0;
    for (size_t i = from; i < from + 96000; ++i) sum += static_cast<double>(s[i]) * s[i];
    levels.push_back(std::sqrt(sum / 96000));
  }
  return levels;
}

double StreamSeconds(const std::string& file, const char* stream) {
  const std::string out = Output("ffprobe -v error -select_streams " + std::string(stream) +
                                 " -show_entries stream=duration -of csv=p=0 '" + file + "'");
  return out.empty() ? -1 : std::stod(out);
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// Twelve seconds of part two, ended by Esc: its opening picture and the
// start of its song.
const std::map<std::string, std::string> kShortRun = {{"VPC_KEYS", "12:Esc"}};

RunResult RunPartTwo(DemoCopy& demo, const std::string& capture) {
  if (!demo.Has("qwpart2.exe")) demo.Rename("qwpart2.dat", "qwpart2.exe");
  auto env = kShortRun;
  env["VPC_CAPTURE"] = capture;
  return demo.Run("qwpart2.exe", {qw::kAccessCodePart2}, env);
}

}  // namespace

TEST(Capture, AnMp4SoundsAsTheFolderFormsWavAndComesOutTheSameTwice) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  DemoCopy demo;
  ASSERT_EQ(RunPartTwo(demo, demo.Path("frames")).status, 199);
  const RunResult first = RunPartTwo(demo, demo.Path("show.mp4"));
  ASSERT_EQ(first.status, 199) << first.err;
  EXPECT_EQ(first.err.find("capture"), std::string::npos) << first.err;
  fs::rename(demo.Path("show.mp4"), demo.Path("first.mp4"));
  ASSERT_EQ(RunPartTwo(demo, demo.Path("show.mp4")).status, 199);
  EXPECT_TRUE(ReadFile(demo.Path("first.mp4")) == ReadFile(demo.Path("show.mp4")))
      << "two runs of the same show gave different files";
  EXPECT_FALSE(demo.Has("show.wav"));

  // One picture and one sound, as long as each other and as the run.
  const auto frames = ParseTrace(demo.Trace(), "qwpart2");
  ASSERT_FALSE(frames.empty());
  const double video = StreamSeconds(demo.Path("show.mp4"), "v");
  const double audio = StreamSeconds(demo.Path("show.mp4"), "a");
  EXPECT_NEAR(audio, video, 0.03);
  EXPECT_NEAR(video, frames.back().ms / 1000, 0.05);
  EXPECT_EQ(Output("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                   demo.Path("show.mp4") + "'"),
            "video\naudio\n");

  // Second by second the file sounds as the WAV does, within the codec's
  // loss; no second that sounds in one is silent in the other.
  const std::vector<double> wav = LevelPerSecond(Sound(demo.Path("frames/audio.wav")));
  const std::vector<double> mp4 = LevelPerSecond(Sound(demo.Path("show.mp4")));
  ASSERT_GE(wav.size(), 11u);
  ASSERT_EQ(mp4.size(), wav.size());
  int sounding = 0;
  for (size_t s = 0; s < wav.size(); ++s) {
    if (wav[s] < 30) {
      EXPECT_LT(mp4[s], 30) << "second " << s;
      continue;
    }
    ++sounding;
    EXPECT_NEAR(mp4[s], wav[s], wav[s] * 0.1) << "second " << s;
  }
  EXPECT_GE(sounding, 3) << "the song should be heard in this part of the show";
}

TEST(Capture, ANameOfNoKnownFormStopsEverythingBeforeItStarts) {
  struct Case {
    const char* capture;
    bool through_launcher;
  };
  const Case cases[] = {
      {"show.avi", false}, {"show.MP4", false}, {"show.mp4.txt", false}, {"show.", false},
      {"show.avi", true},  {"show.mov", true},
  };
  for (const Case& c : cases) {
    DemoCopy demo;
    demo.Write("midas.cfg", std::string(14, '\0'));
    std::string what = std::string(c.capture) + (c.through_launcher ? " through quimbo" : "");
    RunResult r;
    std::set<std::string> before;
    if (c.through_launcher) {
      before = Names(demo.dir());
      r = demo.Run("quimbo", {}, {{"VPC_CAPTURE", demo.Path(c.capture)}});
    } else {
      demo.Rename("qwpart2.dat", "qwpart2.exe");
      before = Names(demo.dir());
      r = demo.Run("qwpart2.exe", {qw::kAccessCodePart2}, {{"VPC_CAPTURE", demo.Path(c.capture)}});
    }
    EXPECT_EQ(r.status, 125) << what << ": " << r.err;
    EXPECT_NE(r.err.find("VPC_CAPTURE"), std::string::npos) << what << ": " << r.err;
    EXPECT_NE(r.err.find("FILE.mp4, FILE.mkv, FILE.webm or a folder"), std::string::npos)
        << what << ": " << r.err;
    std::set<std::string> after = Names(demo.dir());
    after.erase("stderr");
    EXPECT_EQ(after, before) << what;
  }
}

// The progress line is for a person at a terminal: on a pseudo-terminal a
// headless run keeps one line up to date and clears it at the end; into a
// file it writes none.
TEST(Capture, AHeadlessRunShowsItsProgressOnlyOnATerminal) {
  DemoCopy demo;
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(demo.dir().c_str()) != 0) _exit(126);
    setenv("VPC_DISPLAY", "headless", 1);
    setenv("VPC_KEYS", "40:Esc", 1);
    unsetenv("VPC_CAPTURE");
    unsetenv("VPC_TRACE");
    execl("./qwpart2.exe", "./qwpart2.exe", qw::kAccessCodePart2, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  for (;;) {
    pollfd p = {terminal, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has gone
    seen.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 199) << seen;
  EXPECT_EQ(seen.rfind("\rqwpart2: 0:", 0), 0u) << seen;
  EXPECT_NE(seen.find("of virtual time done"), std::string::npos) << seen;
  // Each report rewrites the line; the last one is wiped.
  EXPECT_EQ(seen.find('\n'), std::string::npos) << seen;
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;

  demo.Rename("qwpart2.dat", "qwpart2.exe");
  const RunResult to_file =
      demo.Run("qwpart2.exe", {qw::kAccessCodePart2}, {{"VPC_KEYS", "40:Esc"}});
  EXPECT_EQ(to_file.status, 199);
  EXPECT_EQ(to_file.err.find("virtual time"), std::string::npos) << to_file.err;
}
