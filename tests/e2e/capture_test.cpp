// Captures of a whole program run: a video file sounds as the folder form's
// WAV does, the same run gives the same bytes, a capture name of no known
// form stops everything before it starts, and a headless run in a terminal
// shows how far it is.
#include <gtest/gtest.h>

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
#include "tests/support/child_process.h"
#include "tests/support/media_probe.h"

namespace fs = std::filesystem;

namespace {

using qw::testing::DecodedSound;
using qw::testing::HaveFfmpeg;
using qw::testing::LevelPerSecond;
using qw::testing::StreamSeconds;
using qw::testing::StreamTypes;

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
  EXPECT_EQ(StreamTypes(demo.Path("show.mp4")),
            "video\naudio\n");

  // Second by second the file sounds as the WAV does, within the codec's
  // loss; no second that sounds in one is silent in the other.
  const std::vector<double> wav = LevelPerSecond(DecodedSound(demo.Path("frames/audio.wav")));
  const std::vector<double> mp4 = LevelPerSecond(DecodedSound(demo.Path("show.mp4")));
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
    EXPECT_NE(r.err.find("FILE.mp4, FILE.mkv, FILE.webm, FILE.wav or a folder"), std::string::npos)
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
  qw::testing::ChildSpec child;
  child.program = "./qwpart2.exe";
  child.args = {qw::kAccessCodePart2};
  child.cwd = demo.dir();
  child.only_env =
      std::map<std::string, std::string>{{"VPC_DISPLAY", "headless"}, {"VPC_KEYS", "40:Esc"}};
  const qw::testing::TerminalRun run = qw::testing::RunOnATerminal(child);
  const std::string& seen = run.screen;
  EXPECT_EQ(run.status, 199) << seen;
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
