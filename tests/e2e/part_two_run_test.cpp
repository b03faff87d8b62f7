// Part two as a program, headless, in a copy of the demo directory with
// small data files of its own: a song that reaches position 27 in 17 s.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"
#include "tests/support/data_files.h"
#include "tests/support/module_writer.h"

namespace {

// The modes in the order the program showed them, each with its frames
// and the virtual time its first frame ended.
struct Stretch {
  std::string mode;
  int frames;
  double first_ms;
};
std::vector<Stretch> Stretches(const std::vector<TraceLine>& lines) {
  std::vector<Stretch> out;
  for (const TraceLine& t : lines) {
    if (out.empty() || out.back().mode != t.mode) out.push_back({t.mode, 0, t.ms});
    ++out.back().frames;
  }
  return out;
}

const char kGreeting[] = "                            \u263B Happy Zundering 1996 \u263B";

class PartTwoRun : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }

  // A new copy of the demo directory, part two under its ".exe" name.
  void Fresh() {
    demo_ = std::make_unique<DemoCopy>();
    auto put = [this](const std::string& name, const std::string& content) {
      demo_->Remove(name);
      demo_->Write(name, content);
    };
    palette::Palette256 colours{};
    for (int i = 0; i < 256; ++i) colours[i * 3 + 2] = static_cast<uint8_t>(i % 64);
    put("qwdat.003", data_files::Pcx([](int x, int y) { return (x / 40 + y / 25) % 8 ? 70 : 69; },
                                      colours));
    std::vector<data_files::Glyph> small, large;
    for (char c : std::string("123456AB")) {
      small.push_back({static_cast<uint8_t>(c), 8, 8, [](int, int) { return 15; }});
    }
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ;")) {
      large.push_back({static_cast<uint8_t>(c), 20, 36,
                       [](int x, int y) { return (x + y) % 5 ? 40 : 0; }});
    }
    put("qwdfnt1.fnt", data_files::GlyphFile(small));
    put("qwdfnt2.001", data_files::GlyphFile(large));
    put("qwdfnt2.000", data_files::FontPalette([](int i) {
          return std::array<uint8_t, 3>{static_cast<uint8_t>(i % 64), 30, 0};
        }));
    put("qwdmus1.dat", testmod::WriteMod(testmod::SteadySong(4, 1, 250, std::vector<uint8_t>(30, 0))));
    put("midas.cfg", data_files::MidasConfig());
    demo_->Rename("qwpart2.dat", "qwpart2.exe");
  }

  RunResult Run(std::map<std::string, std::string> env = {}) {
    return demo_->Run("qwpart2.exe", {qw::kAccessCodePart2}, std::move(env));
  }

  std::unique_ptr<DemoCopy> demo_;
};

}  // namespace

TEST_F(PartTwoRun, TheWholeShowEndsWithTheGreetingOnTheTextScreen) {
  const RunResult r = Run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(demo_->Has("qwpart2.dat"));
  EXPECT_FALSE(demo_->Has("qwpart2.exe"));

  const auto screen = demo_->TextDump("qwpart2");
  ASSERT_GE(screen.size(), 18u);
  EXPECT_EQ(screen[0], "                              The Quimblewortian");
  EXPECT_EQ(screen[16], "                 for the Zundering 96 WILD DEMO competition");
  EXPECT_EQ(screen[17], kGreeting);

  // Slide in, the picture and its show, slide out, the scroller, text.
  const auto stretches = Stretches(ParseTrace(demo_->Trace()));
  std::vector<std::string> modes;
  for (const Stretch& s : stretches) modes.push_back(s.mode);
  ASSERT_EQ(modes, (std::vector<std::string>{"planar320x200", "13h", "planar320x200", "13h",
                                             "text80x25"}));
  for (size_t i = 0; i < stretches.size(); ++i) {
    const std::string stretch = "stretch_" + std::to_string(i + 1) + "_" + stretches[i].mode;
    RecordProperty(stretch + "_frames", stretches[i].frames);
    RecordProperty(stretch + "_from_ms", std::to_string(stretches[i].first_ms));
  }
  EXPECT_NEAR(stretches[0].frames, 41, 1);
  EXPECT_NEAR(stretches[2].frames, 41, 1);
  // The song reaches position 27 after 27 orders of 640 ms.
  EXPECT_NEAR(stretches[2].first_ms - stretches[1].first_ms, 27 * 640, 150);
  EXPECT_NEAR(stretches[3].frames, 7585, 2);
  // Two waits of 700 frames, then the end.
  EXPECT_NEAR(stretches[4].frames, 1400, 3);
  RecordProperty("part_two_virtual_s", std::to_string(ParseTrace(demo_->Trace()).back().ms / 1000));
}

TEST_F(PartTwoRun, EscAbortsOnlyTheMusicShowAndTheScroller) {
  struct Case {
    const char* when;
    double seconds;  // of virtual time
    int status;
  };
  // The slide takes 0.6 s, the show 17.3 s; the scroller runs from 18.5 s
  // to 127 s, the closing screen to 147 s.
  const Case cases[] = {
      {"music show", 5, 199},
      {"scroller", 60, 199},
      {"closing screen", 130, 0},
  };
  for (const Case& c : cases) {
    Fresh();
    const RunResult r = Run({{"VPC_KEYS", std::to_string(c.seconds) + ":Esc"}});
    EXPECT_EQ(r.status, c.status) << c.when << r.err;
    const auto trace = ParseTrace(demo_->Trace());
    const auto screen = demo_->TextDump("qwpart2");
    ASSERT_FALSE(screen.empty()) << c.when;
    if (c.status == 199) {
      EXPECT_EQ(screen[0], "Trying to CHEAT eh?? ... Buhahahahahhahaha.......") << c.when;
      EXPECT_LT(trace.back().ms, c.seconds * 1000 + 4000) << c.when;
    } else {
      EXPECT_EQ(screen[17], kGreeting) << c.when;
      // Both waits end at the key: the run is the 7 s and 10 s shorter.
      EXPECT_LT(trace.back().ms, 135000) << c.when;
    }
  }
}

// Both parts as the launcher plays them, on the demo's own data files.
TEST(WholeDemo, BothPartsEndWithTheGreetingAndTheirDatNames) {
  DemoCopy demo;
  const RunResult r = demo.Run("quimbo", {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("quimbo:"), std::string::npos) << r.err;
  EXPECT_TRUE(demo.Has("qwpart1.dat"));
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
  EXPECT_FALSE(demo.Has("qwpart1.exe"));
  EXPECT_FALSE(demo.Has("qwpart2.exe"));
  const auto screen = demo.TextDump("qwpart2");
  ASSERT_GE(screen.size(), 18u);
  EXPECT_EQ(screen[16], "                 for the Zundering 96 WILD DEMO competition");
  EXPECT_EQ(screen[17], kGreeting);
  const std::string trace = demo.Trace();
  const size_t part_two = trace.find("# qwpart2\n");
  ASSERT_NE(part_two, std::string::npos);
  RecordProperty("part_one_virtual_s",
                 std::to_string(ParseTrace(trace.substr(0, part_two)).back().ms / 1000));
  RecordProperty("part_two_virtual_s",
                 std::to_string(ParseTrace(trace.substr(part_two)).back().ms / 1000));
}

// On the demo's own data, the least memory the check lets through carries
// the whole show: the song's samples do not stay in conventional memory,
// so the closing picture still finds its buffers.
TEST(WholeDemo, PartTwoOnItsOwnDataRunsThroughWithTheLeastMemoryItAccepts) {
  DemoCopy demo;
  const RunResult r = demo.Run("quimbo", {"--part=2"}, {{"VPC_MEMORY", "380000"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto screen = demo.TextDump("qwpart2");
  ASSERT_GE(screen.size(), 18u);
  EXPECT_EQ(screen[17], kGreeting);
}

// The memory check lies between the rename and the first picture.
TEST_F(PartTwoRun, TheShowNeedsThreeHundredAndEightyThousandBytesFree) {
  struct Case {
    uint32_t memory;
    bool runs;
  };
  const Case cases[] = {{379999, false}, {380000, true}, {380001, true}};
  for (const Case& c : cases) {
    Fresh();
    const RunResult r = Run({{"VPC_MEMORY", std::to_string(c.memory)}});
    EXPECT_EQ(r.status, 0) << c.memory << r.err;
    EXPECT_EQ(r.err, "") << c.memory;
    EXPECT_TRUE(demo_->Has("qwpart2.dat")) << c.memory;
    EXPECT_FALSE(demo_->Has("qwpart2.exe")) << c.memory;
    std::vector<std::string> modes;
    for (const Stretch& s : Stretches(ParseTrace(demo_->Trace()))) modes.push_back(s.mode);
    const auto screen = demo_->TextDump("qwpart2");
    if (c.runs) {
      EXPECT_EQ(modes, (std::vector<std::string>{"planar320x200", "13h", "planar320x200", "13h",
                                                 "text80x25"}))
          << c.memory;
      ASSERT_GE(screen.size(), 18u) << c.memory;
      EXPECT_EQ(screen[17], kGreeting) << c.memory;
    } else {
      EXPECT_EQ(modes, std::vector<std::string>{}) << c.memory << ": nothing shown";
      for (const std::string& row : screen) EXPECT_EQ(row, "") << c.memory;
    }
  }
}

// Part one's option words end part two, byte for byte; anything else is
// no option of its own.
TEST_F(PartTwoRun, OnlyPartOnesExactOptionWordsEndTheShow) {
  struct Case {
    const char* option;
    bool runs;
  };
  const Case cases[] = {{"-ZOMBRIX", false}, {"-zombrix", true}, {"-Nanxl", true},
                        {"-NANX", true},     {"/??", true}};
  for (const Case& c : cases) {
    Fresh();
    const RunResult r = demo_->Run("qwpart2.exe", {qw::kAccessCodePart2, c.option});
    EXPECT_EQ(r.status, 0) << c.option << r.err;
    EXPECT_TRUE(demo_->Has("qwpart2.dat")) << c.option;
    const auto trace = ParseTrace(demo_->Trace());
    if (c.runs) {
      ASSERT_FALSE(trace.empty()) << c.option;
      EXPECT_EQ(trace.front().mode, "planar320x200") << c.option;
      ASSERT_GE(demo_->TextDump("qwpart2").size(), 18u) << c.option;
      EXPECT_EQ(demo_->TextDump("qwpart2")[17], kGreeting) << c.option;
    } else {
      EXPECT_TRUE(trace.empty()) << c.option << ": nothing shown";
    }
  }
}

TEST_F(PartTwoRun, AMissingDataFileEndsTheShowAsItsLoaderSays) {
  struct Case {
    const char* file;
    int status;
    const char* report;  // on stderr; nullptr: nothing
  };
  const Case cases[] = {
      // The picture: silently.
      {"qwdat.003", 0, nullptr},
      // A font: the run-time's error stop (in a graphics mode it shows
      // nothing), with the music stopped first.
      {"qwdfnt1.fnt", 2, "qwpart2: Runtime error 2: open qwdfnt1.FNT"},
      {"qwdfnt2.000", 2, "qwpart2: Runtime error 2: open QWDFNT2.000"},
      {"qwdfnt2.001", 2, "qwpart2: Runtime error 2: open QWDFNT2.001"},
  };
  for (const Case& c : cases) {
    Fresh();
    demo_->Remove(c.file);
    const RunResult r = Run();
    EXPECT_EQ(r.status, c.status) << c.file << r.err;
    EXPECT_TRUE(demo_->Has("qwpart2.dat")) << c.file;
    if (c.report) {
      EXPECT_EQ(r.err.rfind(c.report, 0), 0u) << c.file << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.file;
    }
  }
}
