// The programs headless in the cases a careful DOS program survives: a
// monochrome start, and run-time error stops while a picture is up, whose
// message lands on the picture as the BIOS draws it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"
#include "tests/host/test_files.h"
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

// Whether the picture (320 pixels by 400 lines, each mode 13h line shown
// twice) carries `text` in the BIOS's 8 x 8 cells from the top left: every
// pixel of a glyph's lines 1 to 7 in one colour, every other one in
// another. (Line 0 may still show the colours of the frame before.)
::testing::AssertionResult ShowsTextAtTopLeft(const Picture& shot, const std::string& text) {
  if (!shot.ok || shot.width != 320 || shot.height != 400) {
    return ::testing::AssertionFailure() << "not a 320 x 400 picture";
  }
  std::set<uint32_t> lit, unlit;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = &vpc::kRomFont8x8[static_cast<uint8_t>(text[i]) * 8];
    for (int line = 1; line < 8; ++line) {
      for (int bit = 0; bit < 8; ++bit) {
        const bool on = (glyph[line] >> (7 - bit)) & 1;
        for (int twice = 0; twice < 2; ++twice) {
          const uint32_t p = shot.pixels[(2 * line + twice) * 320 + i * 8 + bit];
          (on ? lit : unlit).insert(p);
        }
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

}  // namespace
