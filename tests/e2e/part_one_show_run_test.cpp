// Part one as a program, headless: the whole run through the launcher, and
// what its trace and text dumps show of the effect chain's last stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <sstream>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"

namespace {

constexpr double kFrameMs = 1000.0 / 70.086;

// Runs of frames in one video mode, with how many of them showed a new
// picture (the first frame of a run does not count).
struct Segment {
  std::string mode;
  size_t first;  // index into the trace lines
  int frames = 0;
  std::vector<int> changed;  // frame offsets within the run
};

std::vector<Segment> Segments(const std::vector<TraceLine>& lines) {
  std::vector<Segment> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (out.empty() || out.back().mode != lines[i].mode) out.push_back({lines[i].mode, i, 0, {}});
    Segment& s = out.back();
    if (s.frames > 0 && lines[i].hash != lines[i - 1].hash) s.changed.push_back(s.frames);
    ++s.frames;
  }
  return out;
}

// As the launcher starts it: both programs under their ".exe" names.
RunResult RunPartOne(DemoCopy& demo, std::map<std::string, std::string> env = {}) {
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  return demo.Run("qwpart1.exe", {qw::kAccessCodePart1}, std::move(env));
}

TEST(PartOneRun, ThroughTheLauncherToExitCodeZero) {
  DemoCopy demo;
  const RunResult r = demo.Run("quimbo", {});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<TraceLine> lines = ParseTrace(demo.Trace(), "qwpart1");
  ASSERT_FALSE(lines.empty());
  RecordProperty("part_one_frames", lines.back().frame);
  RecordProperty("part_one_virtual_s", std::to_string(lines.back().ms / 1000));
  EXPECT_TRUE(demo.Has("qwpart1.dat"));
}

// The chain ends with: text "WANNA MORE?", dot swarm A and two fades, text
// "WOW!!" and "Hey...", the snowfall, the last text.
TEST(PartOneRun, TheChainsLastStretchInTraceAndDumps) {
  DemoCopy demo;
  ASSERT_EQ(RunPartOne(demo).status, 0);
  const std::vector<TraceLine> lines = ParseTrace(demo.Trace(), "qwpart1");
  const std::vector<Segment> segs = Segments(lines);
  ASSERT_GE(segs.size(), 5u);
  const Segment& wanna = segs[segs.size() - 5];
  const Segment& dots = segs[segs.size() - 4];
  const Segment& wow = segs[segs.size() - 3];
  const Segment& snow = segs[segs.size() - 2];
  const Segment& last = segs.back();  // and the empty screen it leaves
  EXPECT_EQ(last.mode, "text80x25");
  EXPECT_EQ(dots.mode, "13h");
  EXPECT_EQ(snow.mode, "13h");

  // Dot swarm A: every one of its 770 frames a new picture, then the fades
  // to white and to black, 64 frames each.
  EXPECT_EQ(dots.frames, 770 + 64 + 64);
  for (int f = 1; f <= 770; ++f) {
    ASSERT_EQ(dots.changed[f - 1], f) << "dot frame " << f;
  }
  // The text pauses, then a 64-frame fade.
  auto frames_of = [](double ms) { return static_cast<int>(std::lround(ms / kFrameMs)); };
  EXPECT_NEAR(wanna.frames, frames_of(2000) + 64, 1);
  EXPECT_NEAR(wow.frames, frames_of(2400 + 2400) + 64, 1);
  EXPECT_NEAR(last.frames, frames_of(2400) + 64, 1);
  ASSERT_FALSE(wow.changed.empty());
  EXPECT_NEAR(wow.changed.front(), frames_of(2400), 1);  // the "Hey..." line comes in

  // The same run again, with the text screens dumped in their pauses.
  auto at = [&](const Segment& s, double ms) { return lines[s.first].ms + ms; };
  const long times[] = {std::lround(at(wanna, 1000)), std::lround(at(wow, 1000)),
                        std::lround(at(wow, 3600)), std::lround(at(last, 1000))};
  std::string dumpAt;
  for (long ms : times) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%ld.%03ld", dumpAt.empty() ? "" : ",", ms / 1000, ms % 1000);
    dumpAt += buf;
  }
  DemoCopy again;
  ASSERT_EQ(RunPartOne(again, {{"VPC_DUMP_AT", dumpAt}}).status, 0);
  auto screen = [&](long ms) { return again.TextDump("qwpart1", std::to_string(ms)); };
  const std::string wannaRow = std::string(34, ' ') + "WANNA MORE?";
  const std::string wowRow = std::string(37, ' ') + "WOW!!";
  const std::string heyRow = std::string(13, ' ') + "Hey...Have you ever seen something like that before?";
  const std::string lastRow = std::string(27, ' ') + "Oh No More lAmings!!!! =))";
  auto rowOf = [](const std::vector<std::string>& dump, int row) {
    std::string r = dump.size() >= static_cast<size_t>(row) ? dump[row - 1] : "";
    return r.substr(0, r.find_last_not_of(' ') + 1);
  };
  std::vector<std::string> d = screen(times[0]);
  EXPECT_EQ(rowOf(d, 12), wannaRow);
  d = screen(times[1]);
  EXPECT_EQ(rowOf(d, 12), wowRow);
  EXPECT_EQ(rowOf(d, 13), "");
  d = screen(times[2]);
  EXPECT_EQ(rowOf(d, 12), wowRow);
  EXPECT_EQ(rowOf(d, 13), heyRow);
  d = screen(times[3]);
  EXPECT_EQ(rowOf(d, 12), "");
  EXPECT_EQ(rowOf(d, 13), lastRow);
  for (int row : {1, 11, 14, 25}) EXPECT_EQ(rowOf(d, row), "") << row;
}

// The cheat menu's third item: the taunting scroller, the mosaic, the fake
// format, the restart.
TEST(PartOneRun, SecretPartFromTheCheatMenu) {
  DemoCopy demo;
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  const RunResult r = demo.Run("qwpart1.exe", {qw::kAccessCodePart1, "-NANXL"},
                               {{"VPC_KEYS", "30:Down,Down,Enter"}});
  EXPECT_EQ(r.status, 199) << r.err;
  const std::vector<std::string> final = demo.TextDump("qwpart1");
  ASSERT_GE(final.size(), 3u);
  EXPECT_EQ(final[0].substr(0, final[0].find_last_not_of(' ') + 1), "Formatting Hard Disk(s)");
  EXPECT_EQ(final[1].substr(0, final[1].find_last_not_of(' ') + 1), "100% done...");
  EXPECT_EQ(final[2].find_first_not_of(' '), std::string::npos);

  // The scroller's 880 frames open the graphics part: each a new picture but
  // the first, whose only glyph column is the hidden entry column; then the
  // 2400 ms pause before the mosaic.
  const std::vector<Segment> segs = Segments(ParseTrace(demo.Trace(), "qwpart1"));
  const Segment* scroller = nullptr;
  for (const Segment& s : segs) {
    if (s.mode == "13h") scroller = &s;
  }
  ASSERT_NE(scroller, nullptr);
  ASSERT_GE(scroller->changed.size(), 880u);
  for (int f = 1; f < 880; ++f) ASSERT_EQ(scroller->changed[f - 1], f + 1) << f;
  EXPECT_NEAR(scroller->changed[879] - 880, 2400 / kFrameMs, 1);
}

}  // namespace
