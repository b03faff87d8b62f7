// Seeking: a program told to start at a moment (VPC_SEEK) runs there
// unwatched and plays on exactly as its uninterrupted run does, picture
// and sound; the scenes it marks on the way (VPC_SCENES) are where the
// show's chapters begin.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"

namespace {

// A frame line of a trace, with its time in whole microseconds as printed.
struct Line {
  std::string text;
  uint64_t us = 0;
};

uint64_t Microseconds(const std::string& ms) {
  const size_t dot = ms.find('.');
  return std::stoull(ms.substr(0, dot)) * 1000 + std::stoull(ms.substr(dot + 1));
}

std::vector<Line> FrameLines(const std::string& trace, const std::string& program) {
  std::vector<Line> out;
  std::istringstream in(trace);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      section = line.substr(2);
      continue;
    }
    if (line.empty() || section != program) continue;
    std::istringstream fields(line);
    std::string frame, ms;
    fields >> frame >> ms;
    out.push_back({line, Microseconds(ms)});
  }
  return out;
}

#ifdef QW_SLOW_BUILD
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

// The samples of a WAV file the recorder wrote, both channels interleaved.
std::vector<int16_t> WavSamples(const std::string& path) {
  const std::string bytes = ReadFile(path);
  const size_t data = bytes.find("data");
  if (data == std::string::npos || data + 8 > bytes.size()) return {};
  std::vector<int16_t> samples((bytes.size() - data - 8) / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
  return samples;
}

// A scene line: "PROGRAM NAME FRAME MS".
struct Scene {
  std::string program, name;
  int frame = 0;
  std::string ms;
};
std::vector<Scene> Scenes(const std::string& text) {
  std::vector<Scene> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Scene s;
    if (fields >> s.program >> s.name >> s.frame >> s.ms) out.push_back(s);
  }
  return out;
}

// "12" or "12.000345" seconds, in microseconds.
uint64_t SecondsInUs(const std::string& seconds) {
  const size_t dot = seconds.find('.');
  uint64_t us = std::stoull(seconds.substr(0, dot)) * 1000000;
  if (dot != std::string::npos) us += std::stoull((seconds.substr(dot + 1) + "000000").substr(0, 6));
  return us;
}

std::string Seconds(uint64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                static_cast<unsigned long long>(us % 1000000));
  return text;
}

// From the first frame at or after `from_us` on, a seek's trace lines are
// the whole run's, and its sound is the whole run's from that frame's time
// on, sample for sample; with no such frame, it shows and plays nothing.
// From 0: no seek, the whole run.
void ExpectPlaysOnFrom(uint64_t from_us, const std::vector<Line>& lines,
                       const std::vector<int16_t>& sound, const std::vector<Line>& seek_lines,
                       const std::vector<int16_t>& heard) {
  size_t first = 0;
  while (first < lines.size() && lines[first].us < from_us) ++first;
  std::vector<std::string> expected, got;
  for (size_t i = first; i < lines.size(); ++i) expected.push_back(lines[i].text);
  for (const Line& l : seek_lines) got.push_back(l.text);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);

  ASSERT_LE(heard.size(), sound.size());
  const size_t skipped = (sound.size() - heard.size()) / 2;  // stereo frames
  if (from_us == 0) {
    EXPECT_EQ(skipped, 0u) << "a run from the start is heard from its start";
  } else if (first < lines.size()) {
    // The sound starts with the landing frame: its time, in samples.
    const uint64_t at_us = lines[first].us;
    EXPECT_GE(skipped, at_us * 48 / 1000);
    EXPECT_LE(skipped, (at_us + 1) * 48 / 1000);
  } else {
    EXPECT_TRUE(heard.empty());
  }
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), sound.end() - heard.size()))
      << "the sound differs from the uninterrupted run's";
}

class SeekRun : public ::testing::Test {
 protected:
  // Runs one part as the launcher starts it: part one finds both
  // programs under their ".exe" names.
  RunResult RunPart(const std::string& program, std::map<std::string, std::string> env) {
    for (const char* name : {"qwpart1", "qwpart2"}) {
      const std::string dat = std::string(name) + ".dat";
      if (demo_.Has(dat)) demo_.Rename(dat, std::string(name) + ".exe");
    }
    const char* code = program == "qwpart1" ? qw::kAccessCodePart1 : qw::kAccessCodePart2;
    return demo_.Run(program + ".exe", {code}, std::move(env));
  }

  // The uninterrupted run, then a seek to each moment: from the frame the
  // seek lands on, the trace is the uninterrupted run's, line for line,
  // and the sound is its sound from that frame's time on, sample for
  // sample. A moment past the end shows and plays nothing.
  void HoldSeeksToTheWholeRun(const std::string& program,
                              const std::vector<std::string>& extra_moments) {
    const RunResult whole = RunPart(program, {{"VPC_TRACE", demo_.Path("whole.trace")},
                                              {"VPC_CAPTURE", demo_.Path("whole.wav")},
                                              {"VPC_SCENES", demo_.Path("whole.scenes")}});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<Line> lines = FrameLines(ReadFile(demo_.Path("whole.trace")), program);
    const std::vector<int16_t> sound = WavSamples(demo_.Path("whole.wav"));
    ASSERT_GT(lines.size(), 1000u);
    ASSERT_FALSE(sound.empty());

    // Within each scene, on the first frame of the last one and just
    // after it, between two frames, on the last frame, and past the end.
    std::vector<std::string> moments = extra_moments;
    std::vector<Scene> scenes;
    for (const Scene& s : Scenes(ReadFile(demo_.Path("whole.scenes")))) {
      if (s.name != "end") scenes.push_back(s);
    }
    ASSERT_FALSE(scenes.empty());
    // Checked code runs each seek several times slower: there, the edges
    // (a scene's first frame, between frames, the last frame, past the
    // end) stand for the scenes.
    for (size_t i = 0; i < scenes.size() && !kSlowBuild; ++i) {
      const uint64_t start = Microseconds(scenes[i].ms);
      const uint64_t end = i + 1 < scenes.size() ? Microseconds(scenes[i + 1].ms) : lines.back().us;
      moments.push_back(Seconds((start + end) / 2));
    }
    moments.push_back(Seconds(Microseconds(scenes.back().ms)));
    moments.push_back(Seconds(Microseconds(scenes.back().ms) + 1));
    moments.push_back(Seconds(lines[lines.size() / 3].us + 7000));
    moments.push_back(Seconds(lines.back().us));
    moments.push_back("4000");

    for (const std::string& moment : moments) {
      SCOPED_TRACE(program + " from " + moment + " s");
      const std::string trace = demo_.Path("seek-" + moment + ".trace");
      const std::string wav = demo_.Path("seek-" + moment + ".wav");
      const RunResult seek =
          RunPart(program, {{"VPC_SEEK", moment}, {"VPC_TRACE", trace}, {"VPC_CAPTURE", wav}});
      EXPECT_EQ(seek.status, whole.status) << seek.err;

      ExpectPlaysOnFrom(SecondsInUs(moment), lines, sound, FrameLines(ReadFile(trace), program),
                        WavSamples(wav));
    }
  }

  DemoCopy demo_;
};

}  // namespace

TEST_F(SeekRun, PartOnePlaysOnFromAnyMomentAsItsWholeRunDoes) {
  HoldSeeksToTheWholeRun("qwpart1", {"0.5"});
}

TEST_F(SeekRun, PartTwoPlaysOnFromAnyMomentAsItsWholeRunDoes) {
  HoldSeeksToTheWholeRun("qwpart2", {"0.3"});
}

// The scenes come in the show's order, each on a frame of the trace: the
// chapters a seek goes to are where the run shows them.
TEST(ShowScenes, ComeInTheShowsOrderOnFramesOfTheTrace) {
  DemoCopy demo;
  const RunResult r = demo.Run("quimbo", {}, {{"VPC_SCENES", demo.Path("scenes")}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Scene> scenes = Scenes(ReadFile(demo.Path("scenes")));
  const std::vector<std::string> order = {
      "initialization", "crash", "smiley", "reveal", "zoom",    "sprites",   "tunnel", "scroller",
      "dots",           "snow",  "opening", "music", "sinking", "greetings", "closing"};
  std::vector<std::string> names, ends;
  for (const Scene& s : scenes) (s.name == "end" ? ends : names).push_back(s.name == "end" ? s.program : s.name);
  EXPECT_EQ(names, order);
  EXPECT_EQ(ends, (std::vector<std::string>{"qwpart1", "qwpart2"}));
  // The chapters the build found are these, to the frame.
  std::string staged, found;
  for (const Scene& s : Scenes(ReadFile(demo.Path("chapters.txt"))))
    staged += s.program + " " + s.name + " " + std::to_string(s.frame) + " " + s.ms + "\n";
  for (const Scene& s : Scenes(ReadFile(demo.Path("scenes"))))
    found += s.program + " " + s.name + " " + std::to_string(s.frame) + " " + s.ms + "\n";
  EXPECT_EQ(staged, found);
  const std::string trace = demo.Trace();
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.program + " " + s.name);
    const bool in_part_two = s.name == "opening" || s.name == "music" || s.name == "sinking" ||
                             s.name == "greetings" || s.name == "closing";
    if (s.name != "end") {
      EXPECT_EQ(s.program, in_part_two ? "qwpart2" : "qwpart1");
    }
    bool found = false;
    for (const Line& l : FrameLines(trace, s.program)) {
      found = found || l.text.rfind(std::to_string(s.frame) + " " + s.ms + " ", 0) == 0;
    }
    EXPECT_TRUE(found) << "no frame " << s.frame << " at " << s.ms << " ms in the trace";
  }
}

// The show through quimbo, started within part one, on its last frame,
// just past it (part two's first frame), within part two, at a chapter by
// its name and past the end: from there on the show's trace and its sound
// are the uninterrupted show's, part by part.
TEST(ShowSeek, QuimboStartsTheShowAnywhereAsTheWholeShowPlaysIt) {
  DemoCopy demo;
  const RunResult whole = demo.Run("quimbo", {}, {{"VPC_TRACE", demo.Path("whole.trace")},
                                                  {"VPC_CAPTURE", demo.Path("whole.wav")}});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string trace = ReadFile(demo.Path("whole.trace"));
  const std::vector<Line> one = FrameLines(trace, "qwpart1"), two = FrameLines(trace, "qwpart2");
  const std::vector<int16_t> sound_one = WavSamples(demo.Path("whole-qwpart1.wav"));
  const std::vector<int16_t> sound_two = WavSamples(demo.Path("whole-qwpart2.wav"));
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  ASSERT_FALSE(sound_two.empty());
  const uint64_t part_one_us = one.back().us;
  uint64_t greetings_us = 0;
  for (const Scene& s : Scenes(ReadFile(demo.Path("chapters.txt")))) {
    if (s.name == "greetings") greetings_us = Microseconds(s.ms);
  }
  ASSERT_GT(greetings_us, 0u);

  struct Case {
    std::string start;
    uint64_t part_one_from_us;  // beyond every frame: part one runs unwatched
    uint64_t part_two_from_us;
  };
  constexpr uint64_t kNever = UINT64_MAX;
  const Case cases[] = {
      {"1:00", 60000000, 0},
      {Seconds(part_one_us), part_one_us, 0},
      {Seconds(part_one_us + 1), kNever, 1},
      {"2:30.5", kNever, 150500000 - part_one_us},
      {"greetings", kNever, greetings_us},
      {"7:00", kNever, kNever},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("--start-at=" + c.start);
    const RunResult seek = demo.Run("quimbo", {"--start-at=" + c.start},
                                    {{"VPC_TRACE", demo.Path("seek.trace")},
                                     {"VPC_CAPTURE", demo.Path("seek.wav")}});
    EXPECT_EQ(seek.status, whole.status) << seek.err;
    const std::string seek_trace = ReadFile(demo.Path("seek.trace"));
    ExpectPlaysOnFrom(c.part_one_from_us, one, sound_one, FrameLines(seek_trace, "qwpart1"),
                      WavSamples(demo.Path("seek-qwpart1.wav")));
    ExpectPlaysOnFrom(c.part_two_from_us, two, sound_two, FrameLines(seek_trace, "qwpart2"),
                      WavSamples(demo.Path("seek-qwpart2.wav")));
    demo.Remove("seek.trace");
  }
}

TEST(ShowSeek, AMomentThatIsNoneIsRefusedWithTheChaptersThereAre) {
  DemoCopy demo;
  for (const char* start : {"--start-at=credits", "--start-at=2:61", "--start-at="}) {
    const RunResult r = demo.Run("quimbo", {start});
    EXPECT_EQ(r.status, 2) << start;
    EXPECT_NE(r.err.find("--start-at"), std::string::npos) << r.err;
  }
  const RunResult r = demo.Run("quimbo", {"--start-at=credits"});
  EXPECT_NE(r.err.find("greetings"), std::string::npos) << r.err;
  EXPECT_FALSE(demo.Has("qwpart1.exe"));
}
