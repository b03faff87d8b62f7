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
#include "vpc/host/scaling.h"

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

// Decoded 24-bit pictures: a PNG dump, or a video's last picture.
std::vector<uint8_t> Rgb(const std::string& decode) {
  const qw::testing::CommandOutput out = qw::testing::RunCommand(decode);
  return std::vector<uint8_t>(out.out.begin(), out.out.end());
}

// Studio-range luma, as the video stores it at full resolution.
int Luma(const uint8_t* rgb) { return (66 * rgb[0] + 129 * rgb[1] + 25 * rgb[2] + 128) / 256 + 16; }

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

// A video is 1280 x 960 unless asked smaller, sharp-scaled: the text rows
// of the closing screen in the video are the dump of that frame, scaled as
// the window's sharp mode scales it, every one of the 720 dot columns a
// column of its own (at 640 x 480 one in nine is lost).
TEST(Capture, AVideoIsSharp1280x960OrAsSmallAsAsked) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  DemoCopy demo;
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  // Run on to the closing screen, which then stands to the part's end
  // (its bars and colours move: the dump is of one frame).
  const RunResult run = demo.Run("qwpart2.exe", {qw::kAccessCodePart2},
                                 {{"VPC_SEEK", "211"},
                                  {"VPC_DUMP_AT", "214"},
                                  {"VPC_CAPTURE", demo.Path("end.mp4")}});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string probe = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
                            "-of csv=p=0 ";
  EXPECT_EQ(qw::testing::RunCommand(probe + demo.Path("end.mp4")).out, "1280,960\n");

  const std::vector<uint8_t> dump = Rgb("ffmpeg -v error -nostdin -i " +
                                        demo.Path("dump/qwpart2/214000.png") +
                                        " -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(dump.size(), 720u * 400 * 3) << "the closing screen is 80 x 25 text";
  std::vector<uint32_t> frame(720 * 400);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = uint32_t{dump[3 * i]} << 16 | uint32_t{dump[3 * i + 1]} << 8 | dump[3 * i + 2];
  const vpc::host::ScalePlan plan =
      vpc::host::PlanScale(vpc::host::ScaleMode::kSharp, 720, 400, 1280, 960);
  ASSERT_EQ(plan.picture.w, 1280);
  vpc::host::Scaler scaler;
  scaler.Prepare(plan, 720, 400);
  std::vector<uint32_t> sharp(1280 * 960);
  scaler.Draw(frame.data(), 0, 959, sharp.data(), 1280);

  // The dumped frame is the first at or after 214 s; the video shows it
  // from the start of the 70.086 Hz frame its time falls in (every frame
  // of this screen is a new picture, so one starts there).
  double shown_ms = 0;
  for (const TraceLine& line : ParseTrace(demo.Trace(), "qwpart2")) {
    if (line.ms >= 214000) {
      shown_ms = line.ms;
      break;
    }
  }
  ASSERT_GT(shown_ms, 0);
  char at[32];
  std::snprintf(at, sizeof at, "%.4f",
                std::floor(shown_ms / 1000 * 35043 / 500) * 500 / 35043 - 0.0005);
  const std::vector<uint8_t> last = Rgb("ffmpeg -v error -nostdin -ss " + std::string(at) +
                                        " -i " + demo.Path("end.mp4") +
                                        " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(last.size(), 1280u * 960 * 3);
  int rows_with_text = 0;
  for (int row = 0; row < 25; ++row) {
    // A text row that shows anything, compared pixel by pixel in luma.
    long lit = 0, off = 0, far_off = 0;
    for (int y = row * 960 / 25; y < (row + 1) * 960 / 25; ++y) {
      for (int x = 0; x < 1280; ++x) {
        const uint32_t p = sharp[static_cast<size_t>(y) * 1280 + x];
        const uint8_t want[3] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                 static_cast<uint8_t>(p)};
        const int d = std::abs(Luma(want) - Luma(&last[(static_cast<size_t>(y) * 1280 + x) * 3]));
        lit += Luma(want) > 40;
        off += d;
        far_off += d > 48;
      }
    }
    if (lit == 0) continue;
    ++rows_with_text;
    const long pixels = 1280L * (960 / 25);
    EXPECT_LT(off / pixels, 4) << "text row " << row;
    EXPECT_LT(far_off * 200, pixels) << "text row " << row << ": " << far_off << " pixels far off";
  }
  EXPECT_GE(rows_with_text, 5);

  demo.Rename("qwpart2.dat", "qwpart2.exe");
  const RunResult small = demo.Run("qwpart2.exe", {qw::kAccessCodePart2},
                                   {{"VPC_SEEK", "214"}, {"VPC_CAPTURE", demo.Path("small.mp4")},
                                    {"VPC_CAPTURE_SIZE", "640x480"}});
  ASSERT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(qw::testing::RunCommand(probe + demo.Path("small.mp4")).out, "640,480\n");
}
