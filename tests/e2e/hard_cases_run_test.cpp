// The programs in the cases a careful DOS program survives: a monochrome
// start, run-time error stops while a picture is up, whose message lands
// on the picture as the BIOS draws it, and a song whose patterns change
// its pace, heard in a window or run headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"
#include "tests/host/test_files.h"
#include "tools/mkdata/instruments.h"
#include "tools/mkdata/s3m_file.h"
#include "vpc/rom_font.h"

namespace {

using vpc::host::testing::Picture;
using vpc::host::testing::ReadPng;

RunResult RunPart(DemoCopy& demo, int part, std::map<std::string, std::string> env) {
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  return part == 1 ? demo.Run("qwpart1.exe", {qw::kAccessCodePart1}, std::move(env))
                   : demo.Run("qwpart2.exe", {qw::kAccessCodePart2}, std::move(env));
}

TEST(HardCasesRun, PartOnePlaysToItsEndFromTheMonochromeMode) {
  DemoCopy demo;
  const RunResult r = RunPart(demo, 1, {{"VPC_START_MODE", "7"}, {"VPC_DUMP_AT", "1"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The initialization screen, a second in, on the monochrome display:
  // the text is where mode 7 shows it, in shades of one colour.
  const std::vector<std::string> screen = demo.TextDump("qwpart1", "1000");
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_NE(screen[0].find("The Quimblewortian  -  Initialization Screen"), std::string::npos)
      << screen[0];
  const Picture shot = ReadPng(demo.Path("dump/qwpart1/1000.png"));
  ASSERT_TRUE(shot.ok);
  std::set<uint32_t> shades;
  for (uint32_t p : shot.pixels) {
    const uint32_t r8 = p >> 16, g8 = (p >> 8) & 0xFF, b8 = p & 0xFF;
    ASSERT_TRUE(r8 == g8 && g8 == b8) << std::hex << p << " is not a grey";
    shades.insert(p);
  }
  EXPECT_GE(shades.size(), 2u);
  // The whole show ran: the effects' graphics modes came and went.
  const std::vector<TraceLine> lines = ParseTrace(demo.Trace(), "qwpart1");
  std::set<std::string> modes;
  for (const TraceLine& t : lines) modes.insert(t.mode);
  EXPECT_TRUE(modes.count("13h")) << "no effect ran";
  EXPECT_EQ(lines.back().mode.rfind("text", 0), 0u) << lines.back().mode;
}

// Whether the mode 13h picture the program left carries `text` in the
// BIOS's 8 x 8 cells from the top left: every pixel of the glyphs' lines
// in one colour, every other one in another. The picture has one palette,
// the one the DAC held at the end: no line keeps the colours of the frame
// the program ended in.
::testing::AssertionResult ShowsTextAtTopLeft(const Picture& shot, const std::string& text) {
  if (!shot.ok || shot.width != 320 || shot.height != 200) {
    return ::testing::AssertionFailure() << "not a 320 x 200 picture";
  }
  std::set<uint32_t> lit, unlit;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = &vpc::kRomFont8x8[static_cast<uint8_t>(text[i]) * 8];
    for (int line = 0; line < 8; ++line) {
      for (int bit = 0; bit < 8; ++bit) {
        const bool on = (glyph[line] >> (7 - bit)) & 1;
        (on ? lit : unlit).insert(shot.pixels[line * 320 + i * 8 + bit]);
      }
    }
  }
  if (lit.size() != 1 || unlit.size() != 1 || *lit.begin() == *unlit.begin()) {
    return ::testing::AssertionFailure() << lit.size() << " colours where the glyphs of \""
                                         << text << "\" are lit, " << unlit.size()
                                         << " around them";
  }
  return ::testing::AssertionSuccess();
}

TEST(HardCasesRun, ARunTimeErrorStopWritesOnThePicture) {
  struct Case {
    const char* what;
    int part;
    const char* file;
    bool remove;       // else the first glyph announces more than the file holds
    const char* message;
    int status;
  };
  const Case cases[] = {
      {"part two without qwdfnt1.fnt, on its opening picture", 2, "qwdfnt1.fnt", true,
       "Runtime error 2", 2},
      {"part one's crash animation, its glyph file cut short inside", 1, "qwdfnt3.001", false,
       "Runtime error 100", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    if (c.remove) {
      demo.Remove(c.file);
    } else {
      std::string bytes = ReadFile(demo.Path(c.file));
      bytes[21] = bytes[22] = static_cast<char>(255);  // 255 x 255 bytes to come
      demo.Remove(c.file);
      demo.Write(c.file, bytes);
    }
    const RunResult r = RunPart(demo, c.part, {});
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string program = c.part == 1 ? "qwpart1" : "qwpart2";
    EXPECT_FALSE(demo.Has("dump/" + program + "/final.txt")) << "it ended in a text mode";
    EXPECT_TRUE(ShowsTextAtTopLeft(ReadPng(demo.Path("dump/" + program + "/final.png")),
                                   c.message));
  }
}

// A quick song for part two's scene: two patterns that set their own pace
// on their first row and break off early, pattern 0 at speed 2 and tempo
// 250 for 16 rows (320 ms), pattern 1 at speed 1 and tempo 200 for 24 rows
// (300 ms), played in turn; order 27 comes after 8.4 s.
std::string QuickSong() {
  mkdata::Song song;
  song.title = "quick";
  song.channels = 4;
  song.samples = {mkdata::Bass(16744)};
  song.fill_sample = [](uint32_t length) { return mkdata::Crash(22050, length); };
  using mkdata::Effect;
  for (int p = 0; p < 2; ++p) {
    mkdata::Pattern pattern;
    pattern.cells.resize(static_cast<size_t>(mkdata::kRows) * song.channels);
    song.patterns.push_back(pattern);
    for (int row = 0; row < 24; row += 2) song.At(p, row, 0) = {36 + row % 12, 1, -1, Effect::kNone, 0};
  }
  song.At(0, 0, 1) = {mkdata::kNoNote, 0, -1, Effect::kSpeed, 2};
  song.At(0, 0, 2) = {mkdata::kNoNote, 0, -1, Effect::kTempo, 250};
  song.At(0, 15, 3) = {mkdata::kNoNote, 0, -1, Effect::kBreak, 0};
  song.At(1, 0, 1) = {mkdata::kNoNote, 0, -1, Effect::kSpeed, 1};
  song.At(1, 0, 2) = {mkdata::kNoNote, 0, -1, Effect::kTempo, 200};
  song.At(1, 23, 3) = {mkdata::kNoNote, 0, -1, Effect::kBreak, 0};
  for (int i = 0; i < 40; ++i) song.orders.push_back(static_cast<uint8_t>(i % 2));
  const std::vector<uint8_t> bytes = mkdata::S3mFile(song, {3, 12, 6, 9}, 30000);
  return {bytes.begin(), bytes.end()};
}

TEST(HardCasesRun, AWindowRunAndAHeadlessRunOfPartTwoShowTheSameFrames) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  // Part two to a moment after its scene with the song ended (the picture
  // slides out), where Esc ends the run.
  const std::map<std::string, std::string> settings = {{"VPC_KEYS", "14:Esc"}};
  DemoCopy headless, window;
  for (DemoCopy* demo : {&headless, &window}) {
    demo->Remove("qwdmus1.dat");
    demo->Write("qwdmus1.dat", QuickSong());
  }
  const RunResult h = RunPart(headless, 2, settings);
  ASSERT_EQ(h.status, 199) << h.err;

  // The same program in an SDL window on a virtual X display, heard
  // through SDL's dummy sound device, at the pace of real time.
  window.Rename("qwpart1.dat", "qwpart1.exe");
  window.Rename("qwpart2.dat", "qwpart2.exe");
  window.Write("in-window.sh", "#!/bin/sh\nexec xvfb-run -a ./qwpart2.exe \"$@\"\n");
  std::map<std::string, std::string> window_settings = settings;
  window_settings["VPC_DISPLAY"] = "window";
  window_settings["SDL_AUDIODRIVER"] = "dummy";
  // Under the leak checker: the D-Bus library SDL talks to keeps a block
  // for the life of the process, which is its own affair.
  window.Write("leaks.supp", "leak:libdbus-1.so\n");
  window_settings["LSAN_OPTIONS"] = "suppressions=" + window.Path("leaks.supp");
  std::filesystem::permissions(window.Path("in-window.sh"), std::filesystem::perms::owner_all);
  const RunResult w = window.Run("in-window.sh", {qw::kAccessCodePart2}, window_settings);
  ASSERT_EQ(w.status, 199) << w.err;
  EXPECT_EQ(w.err.find("headless"), std::string::npos) << "no window opened: " << w.err;

  const std::vector<TraceLine> a = ParseTrace(headless.Trace(), "qwpart2");
  const std::vector<TraceLine> b = ParseTrace(window.Trace(), "qwpart2");
  ASSERT_GT(a.size(), 14u * 70);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].ms, b[i].ms) << "frame " << a[i].frame;
    ASSERT_EQ(a[i].hash, b[i].hash) << "frame " << a[i].frame << " at " << a[i].ms << " ms";
  }
  // The scene saw the song's positions: it drew glyphs, so frames changed
  // while it ran, and it ended before the Esc.
  std::set<std::string> pictures;
  for (const TraceLine& t : a) pictures.insert(t.hash);
  EXPECT_GT(pictures.size(), 50u);
}

}  // namespace
