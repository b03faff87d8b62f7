// The launcher's recording of a show: both parts in one video with its
// sound, as the parts put them out; the same bytes every run; the parts'
// traces and dumps untouched by it; and the progress line of the show.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/show.h"
#include "tests/e2e/demo_run.h"
#include "tests/support/child_process.h"
#include "tests/support/media_probe.h"
#include "tools/quimbo/show_host.h"
#include "vpc/host/quoted.h"

namespace fs = std::filesystem;

namespace {

using qw::testing::DecodedSound;
using qw::testing::HaveFfmpeg;
using qw::testing::LevelPerSecond;
using qw::testing::StreamSeconds;
using qw::testing::StreamTypes;

// The two parts in under a minute of virtual time: part one cannot load
// its first picture (the file has its size, not its header) and ends, as
// it does then, with status 0 after its music has begun; part two runs
// until Esc.
void StageShortShow(DemoCopy& demo) {
  std::string picture = ReadFile(demo.Path("qwdat.001"));
  picture[0] = 'X';
  demo.Write("qwdat.001", picture);
}
const std::map<std::string, std::string> kShortShow = {{"VPC_KEYS", "qwpart2@10:Esc"}};

RunResult RunShow(DemoCopy& demo, const std::string& capture) {
  auto env = kShortShow;
  if (!capture.empty()) env["VPC_CAPTURE"] = demo.Path(capture);
  return demo.Run("quimbo", {}, env);
}

TEST(ShowCapture, OneVideoOfBothPartsSoundingAsThePartsWavs) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  DemoCopy demo;
  StageShortShow(demo);
  // Without a capture, then in the folder form, then twice as a video.
  ASSERT_EQ(RunShow(demo, "").status, 199);
  const std::string plain_trace = demo.Trace();
  const std::vector<std::string> plain_one = demo.TextDump("qwpart1");
  const std::vector<std::string> plain_two = demo.TextDump("qwpart2");
  const std::string plain_pictures =
      ReadFile(demo.Path("dump/qwpart1/final.png")) + ReadFile(demo.Path("dump/qwpart2/final.png"));
  ASSERT_FALSE(plain_pictures.empty());
  fs::remove(demo.Path("trace"));
  ASSERT_EQ(RunShow(demo, "frames").status, 199);
  fs::remove(demo.Path("trace"));
  const RunResult first = RunShow(demo, "show.mp4");
  ASSERT_EQ(first.status, 199) << first.err;
  EXPECT_EQ(first.err.find("capture"), std::string::npos) << first.err;
  // One line says what was written: the path from where the user stands,
  // the length and the size.
  std::smatch said;
  ASSERT_TRUE(std::regex_search(first.err, said,
                                std::regex("quimbo: wrote the video show\\.mp4: ([0-9]+):([0-9]{2}\\.[0-9]), "
                                           "([0-9]+\\.[0-9]) MB\n")))
      << first.err;
  const double said_seconds = std::stoi(said[1]) * 60 + std::stod(said[2]);
  const double said_mb = std::stod(said[3]);
  // The parts ran as they do unrecorded: the same frames, the same ends.
  EXPECT_EQ(demo.Trace(), plain_trace);
  EXPECT_EQ(demo.TextDump("qwpart1"), plain_one);
  EXPECT_EQ(demo.TextDump("qwpart2"), plain_two);
  EXPECT_TRUE(ReadFile(demo.Path("dump/qwpart1/final.png")) +
                  ReadFile(demo.Path("dump/qwpart2/final.png")) ==
              plain_pictures);
  fs::rename(demo.Path("show.mp4"), demo.Path("first.mp4"));
  ASSERT_EQ(RunShow(demo, "show.mp4").status, 199);
  EXPECT_TRUE(ReadFile(demo.Path("first.mp4")) == ReadFile(demo.Path("show.mp4")))
      << "two runs of the same show gave different files";
  // Only the video: no capture of a part's own beside it.
  for (const auto& e : fs::directory_iterator(demo.dir())) {
    const std::string name = e.path().filename();
    EXPECT_TRUE(name.find("show") != 0 || name == "show.mp4") << name;
  }

  // The picture lasts both parts, the sound as long.
  const auto one = ParseTrace(plain_trace, "qwpart1");
  const auto two = ParseTrace(plain_trace, "qwpart2");
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  const double parts = (one.back().ms + two.back().ms) / 1000;
  const double video = StreamSeconds(demo.Path("show.mp4"), "v");
  const double audio = StreamSeconds(demo.Path("show.mp4"), "a");
  EXPECT_NEAR(video, parts, 0.05);
  EXPECT_NEAR(said_seconds, parts, 0.1);
  EXPECT_NEAR(said_mb, fs::file_size(demo.Path("show.mp4")) / 1e6, 0.05);
  EXPECT_NEAR(audio, video, 0.03);
  EXPECT_EQ(StreamTypes(demo.Path("show.mp4")),
            "video\naudio\n");

  // Second by second the video sounds as the parts' WAVs one after the
  // other, within the codec's loss: no second silent that should sound.
  std::vector<int16_t> wavs = DecodedSound(demo.Path("frames/qwpart1/audio.wav"));
  const std::vector<int16_t> part_two = DecodedSound(demo.Path("frames/qwpart2/audio.wav"));
  // Part one's picture ends with its last whole frame of the video; the
  // sound waits for it.
  const auto frames_one = static_cast<size_t>(
      std::ceil(static_cast<double>(wavs.size() / 2) * 35043 / (48000.0 * 500)));
  wavs.resize(2 * (frames_one * 48000 * 500 / 35043), 0);
  wavs.insert(wavs.end(), part_two.begin(), part_two.end());
  const std::vector<double> expected = LevelPerSecond(wavs);
  const std::vector<double> heard = LevelPerSecond(DecodedSound(demo.Path("show.mp4")));
  ASSERT_GE(expected.size(), 30u);
  ASSERT_EQ(heard.size(), expected.size());
  int sounding = 0;
  for (size_t s = 0; s < expected.size(); ++s) {
    if (expected[s] < 30) {
      EXPECT_LT(heard[s], 30) << "second " << s;
      continue;
    }
    ++sounding;
    EXPECT_NEAR(heard[s], expected[s], expected[s] * 0.1) << "second " << s;
  }
  EXPECT_GE(sounding, 10) << "both songs should be heard in this show";
}

// A video that cannot be made (the encoder dies, a file outgrows what it
// may be) stops a headless show at once: nobody watches it, and the video
// was the run's point. One line says why and that the show stops; the
// status is that of a lost write; the old video stays and no scratch file
// is left beside it; the programs are back under their names.
TEST(ShowCapture, AVideoThatCannotBeMadeStopsAHeadlessShowAtOnce) {
  struct Case {
    const char* what;
    bool dying_encoder;
    uint64_t file_size_limit;  // 0: none
    const char* why;  // the end of the line's first half
  };
  const Case cases[] = {
      {"the encoder dies", true, 0, ": Conversion failed!"},
      {"a file size limit", false, 1 << 20, ": File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.dying_encoder && !HaveFfmpeg()) continue;
    DemoCopy demo;
    demo.Write("show.mp4", "the old video");
    auto env = std::map<std::string, std::string>{{"VPC_CAPTURE", demo.Path("show.mp4")}};
    if (c.dying_encoder) env["PATH"] = PutDyingEncoder(demo, "Conversion failed!");
    if (c.file_size_limit > 0) demo.LimitFileSize(c.file_size_limit);
    const RunResult r = demo.Run("quimbo", {}, env);
    EXPECT_EQ(r.status, 196) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("quimbo: capture: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("show.mp4"), std::string::npos) << r.err;
    const std::string end = std::string(c.why) + "; the show stops here\n";
    EXPECT_TRUE(r.err.size() > end.size() && r.err.compare(r.err.size() - end.size(), end.size(), end) == 0)
        << r.err;
    // Stopped in part one's first seconds, not played to the end.
    const std::string trace = demo.Trace();
    const auto one = ParseTrace(trace, "qwpart1");
    ASSERT_FALSE(one.empty());
    EXPECT_LT(one.back().ms, 30000) << "part one went on";
    EXPECT_EQ(trace.find("# qwpart2"), std::string::npos) << "part two was started";
    EXPECT_EQ(ReadFile(demo.Path("show.mp4")), "the old video");
    for (const auto& e : fs::directory_iterator(demo.dir())) {
      const std::string name = e.path().filename();
      EXPECT_NE(name.rfind("show.mp4.", 0), 0u) << name << " was left behind";
    }
    EXPECT_TRUE(demo.Has("qwpart1.dat"));
    EXPECT_TRUE(demo.Has("qwpart2.dat"));
  }
}

// A video that fails at its end, when picture and sound are put into the
// file, is said in one line as the capture's, as a failure midway is; the
// show played, so its parts' statuses stand.
TEST(ShowCapture, AVideoThatFailsAtItsEndIsSaidAsTheCaptures) {
  DemoCopy demo;
  StageShortShow(demo);
  demo.Write("show.mp4", "the old video");
  // An encoder that takes every picture; the run that puts the file
  // together fails.
  fs::create_directory(demo.Path("bin"));
  demo.Write("bin/ffmpeg",
             "#!/bin/sh\ncase \"$*\" in *pipe:0*) cat >/dev/null; exit 0;; esac\n"
             "echo 'Muxing failed' >&2\nexit 1\n");
  fs::permissions(demo.Path("bin/ffmpeg"), fs::perms::owner_all);
  auto env = kShortShow;
  env["VPC_CAPTURE"] = demo.Path("show.mp4");
  env["PATH"] = demo.Path("bin") + ":" + std::getenv("PATH");
  const RunResult r = demo.Run("quimbo", {}, env);
  EXPECT_EQ(r.status, 199) << r.err;
  const std::string told = "quimbo: capture: ffmpeg failed to put the picture and sound into " +
                           vpc::QuotedPath(demo.Path("show.mp4")) + ": Muxing failed\n";
  EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("capture"), r.err.rfind("capture")) << r.err;
  EXPECT_EQ(ReadFile(demo.Path("show.mp4")), "the old video");
  for (const auto& e : fs::directory_iterator(demo.dir())) {
    const std::string name = e.path().filename();
    EXPECT_NE(name.rfind("show.mp4.", 0), 0u) << name << " was left behind";
  }
}

// On a terminal a headless show keeps one line up to date: the part, its
// virtual time, and the share of the whole show; keys typed by VPC_KEYS
// make the share a least and the time left a most.
TEST(ShowCapture, TheProgressLineNamesThePartAndTheShare) {
  struct Case {
    const char* keys;
    const char* share;  // as the line puts it
  };
  for (const Case& c : {Case{"", "(headless), "}, Case{"qwpart2@20:Esc", "(headless), at least "}}) {
    SCOPED_TRACE(c.keys);
    DemoCopy demo;
    qw::testing::ChildSpec child;
    child.program = "./quimbo";
    child.args = {"--part=2"};
    child.cwd = demo.dir();
    child.only_env =
        std::map<std::string, std::string>{{"VPC_DISPLAY", "headless"}, {"VPC_KEYS", c.keys}};
    const qw::testing::TerminalRun run = qw::testing::RunOnATerminal(child);
    const std::string& seen = run.screen;
    ASSERT_GE(run.status, 0) << seen;
    EXPECT_NE(seen.find("\rquimbo: part two 0:"), std::string::npos) << seen;
    EXPECT_NE(seen.find("of virtual time done (headless)"), std::string::npos) << seen;
    EXPECT_NE(seen.find(c.share), std::string::npos) << seen;
    EXPECT_EQ(seen.find("at least") != std::string::npos, *c.keys != '\0') << seen;
    // No line of the show stands on the terminal once it is over.
    const size_t last = seen.rfind("\r\033[K");
    ASSERT_NE(last, std::string::npos) << seen;
    EXPECT_EQ(seen.find("virtual time", last), std::string::npos) << seen;
  }
}

// The lengths the progress line counts with are what an uninterrupted
// show takes on each machine.
TEST(ShowCapture, TheKnownLengthsAreThoseOfAnUninterruptedShow) {
  for (const char* machine : {"486", "pentium", "fast"}) {
    SCOPED_TRACE(machine);
    const auto lengths = engine::UninterruptedLengths(machine);
    ASSERT_TRUE(lengths.has_value());
    DemoCopy demo;
    const RunResult r = demo.Run("quimbo", {}, {{"VPC_MACHINE", machine}});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto one = ParseTrace(demo.Trace(), "qwpart1");
    const auto two = ParseTrace(demo.Trace(), "qwpart2");
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    EXPECT_NEAR(one.back().ms, lengths->part_one_ns / 1e6, 500);
    EXPECT_NEAR(two.back().ms, lengths->part_two_ns / 1e6, 500);
  }
  EXPECT_FALSE(engine::UninterruptedLengths("386").has_value());
}

TEST(ShowProgress, TheLineSaysWhatIsKnownAndNoMore) {
  constexpr uint64_t kS = 1000000000ull;
  struct Case {
    qw::ProgressLine line;
    const char* text;
  };
  const Case cases[] = {
      // Lengths unknown: the virtual time only.
      {{"part one", 75 * kS + 250000000, 0, std::nullopt, false, 10},
       "quimbo: part one 1:15.2 of virtual time done (headless)"},
      // Known: a share, and from the pace so far (100 virtual s in 10 real
      // s) the real time left: 300 virtual s, 30 s.
      {{"part two", 40 * kS, 60 * kS, 400 * kS, false, 10},
       "quimbo: part two 0:40.0 of virtual time done (headless), 25%, about 0:30 left"},
      // Keys may end the show early: at least, at most.
      {{"part two", 40 * kS, 60 * kS, 400 * kS, true, 10},
       "quimbo: part two 0:40.0 of virtual time done (headless), at least 25%, at most 0:30 left"},
      // Too soon for a pace.
      {{"part one", 2 * kS, 0, 200 * kS, false, 0.5},
       "quimbo: part one 0:02.0 of virtual time done (headless), 1%"},
      // Past the known length: the share is no longer known.
      {{"part two", 250 * kS, 0, 216 * kS, false, 30},
       "quimbo: part two 4:10.0 of virtual time done (headless)"},
  };
  for (const Case& c : cases) EXPECT_EQ(qw::FormatProgress(c.line), c.text);
}

// A narrower terminal gets a shorter wording, never a wrapped line.
TEST(ShowProgress, TheLineFitsTheTerminal) {
  constexpr uint64_t kS = 1000000000ull;
  const qw::ProgressLine bound{"part two", 40 * kS, 60 * kS, 400 * kS, true, 10};
  const qw::ProgressLine plain{"part two", 40 * kS, 60 * kS, 400 * kS, false, 10};
  struct Case {
    const qw::ProgressLine* line;
    int columns;
    const char* text;
  };
  const Case cases[] = {
      {&bound, 120,
       "quimbo: part two 0:40.0 of virtual time done (headless), at least 25%, at most 0:30 left"},
      // 88 characters: they fit 89 columns, not 88.
      {&bound, 89,
       "quimbo: part two 0:40.0 of virtual time done (headless), at least 25%, at most 0:30 left"},
      {&bound, 88, "quimbo: part two 0:40.0 virtual, at least 25%, at most 0:30 left"},
      {&bound, 80, "quimbo: part two 0:40.0 virtual, at least 25%, at most 0:30 left"},
      {&bound, 60, "quimbo: part two 0:40.0, >=25%, <=0:30 left"},
      {&plain, 60, "quimbo: part two 0:40.0 virtual, 25%, about 0:30 left"},
      {&bound, 40, "part two 0:40.0, >=25%, <=0:30 left"},
      {&bound, 20, "part two 0:40.0, >="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(qw::FormatProgress(*c.line, c.columns), c.text);
  }
}

// At a terminal of each width, every update of the line stays on one
// line: none reaches the last column.
TEST(ShowProgress, EveryUpdateStaysOnOneLineAtEachWidth) {
  for (const int columns : {40, 60, 80}) {
    SCOPED_TRACE(columns);
    DemoCopy demo;
    qw::testing::ChildSpec child;
    child.program = "./quimbo";
    child.args = {"--part=2"};
    child.cwd = demo.dir();
    child.only_env = std::map<std::string, std::string>{{"VPC_DISPLAY", "headless"},
                                                        {"VPC_KEYS", "qwpart2@100:Esc"}};
    const qw::testing::TerminalRun run = qw::testing::RunOnATerminal(child, columns);
    ASSERT_GE(run.status, 0) << run.screen;
    const std::regex update("^(quimbo: )?part two [0-9]");
    int updates = 0;
    size_t from = 0;
    while (from <= run.screen.size()) {
      size_t end = run.screen.find('\r', from);
      if (end == std::string::npos) end = run.screen.size();
      std::string piece = run.screen.substr(from, end - from);
      from = end + 1;
      if (const size_t erase = piece.find("\033[K"); erase != std::string::npos) piece.resize(erase);
      if (!std::regex_search(piece, update)) continue;
      ++updates;
      EXPECT_LT(piece.size(), static_cast<size_t>(columns)) << piece;
      EXPECT_EQ(piece.find('\n'), std::string::npos) << piece;
    }
    EXPECT_GT(updates, 0) << run.screen;
  }
}

}  // namespace
