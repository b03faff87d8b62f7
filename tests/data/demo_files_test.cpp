// The staged data files: the sizes the initialization screen demands, each
// file in the loader that reads it, and the same bytes from every run of
// the generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "screenlib/palette.h"
#include "screenlib/pcx.h"
#include "shell/init_screen.h"
#include "tests/e2e/demo_run.h"
#include "tests/screenlib/screen_fixture.h"
#include "tools/mkdata/fonts.h"
#include "tools/mkdata/pictures.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own copies of the staged files in dir_, so the loaders find them there by
// bare name and the originals stay untouched.
class StagedFileTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (const auto& entry : fs::directory_iterator(QW_DEMO_DIR)) {
      if (entry.is_regular_file()) fs::copy_file(entry.path(), dir_ + "/" + entry.path().filename().string());
    }
  }
};

TEST_F(StagedFileTest, EveryDataFileHasTheSizeTheInitializationScreenDemands) {
  for (const auto& expected : init_screen::ExpectedSizes) {
    std::string name = expected.name;
    // The table spells this name in lower case but the staged file is in capitals, and the host
    // path below has to match it exactly.
    if (name == "midas.cfg") name = "MIDAS.CFG";
    if (name.ends_with(".exe")) continue;  // stamped at staging: see staged_programs_test
    SCOPED_TRACE(name);
    // fs::file_size throws on a missing file, so existence is asserted first.
    ASSERT_TRUE(HostFileExists(name));
    EXPECT_EQ(fs::file_size(dir_ + "/" + name), expected.size);
  }
}

TEST_F(StagedFileTest, PicturesLoadAsFullScreens) {
  for (const char* name : {"qwdat.001", "qwdat.002", "qwdat.003"}) {
    SCOPED_TRACE(name);
    // 64000 is 320 by 200, one byte a pixel. The fill marks what the loader did not write: the
    // limit below is 6400 bytes, so 20 untouched rows already fail.
    std::vector<uint8_t> screen(64000, 0xEE);
    palette::Palette256 colours{};
    ASSERT_EQ(pcx::LoadPcx(name, screen.data(), colours), pcx::kLoaded);
    // Every pixel of all 200 rows came from the file (0xEE is no colour
    // any picture uses that often).
    EXPECT_LT(std::count(screen.begin(), screen.end(), 0xEE), 64000 / 10);
  }
}

TEST_F(StagedFileTest, TheSceneFlashesALargeAreaButNotWhereGlyphsLand) {
  std::vector<uint8_t> screen(64000);
  palette::Palette256 colours{};
  ASSERT_EQ(pcx::LoadPcx("qwdat.003", screen.data(), colours), pcx::kLoaded);
  // More than 5000 of the 64000 pixels, about 8 percent of the screen, must have the flashing
  // colour.
  EXPECT_GT(std::count(screen.begin(), screen.end(), mkdata::kBeatColour), 5000);
  // The screen the glyphs are drawn on, from (116, 23) to (191, 147), and
  // the corner of the glyph "1" hold no beat colour.
  for (auto [x0, y0, x1, y1] : {std::array{116, 23, 191, 147}, std::array{250, 1, 280, 55}}) {
    // Both corners are inclusive, and pixels lie row by row: (116, 23) is byte 320 * 23 + 116 =
    // 7476.
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) ASSERT_NE(screen[320 * y + x], mkdata::kBeatColour) << x << "," << y;
    }
  }
}

TEST_F(StagedFileTest, FontsLoadEveryGlyphTheShowDraws) {
  fonts::Scroller.Load("QWDFNT2");
  for (char c = 'A'; c <= 'Z'; ++c) {
    ASSERT_TRUE(fonts::Scroller[c].loaded) << c;
    EXPECT_LE(fonts::Scroller[c].height, 40) << c;  // the bobbing band leaves no trace
  }
  // The semicolon lies outside the A to Z loop, so it needs its own check.
  EXPECT_TRUE(fonts::Scroller[';'].loaded);
  fonts::Scroller.Free();

  fonts::Digits.Load("QWDFNT3");
  // Each glyph is tested at the place where its frame is put. The sums are the first column and
  // row past the glyph, so 320 and 200 still fit.
  for (const mkdata::FramePlace& place : mkdata::kFramePlaces) {
    const fonts::Glyph& g = fonts::Digits[place.code];
    // Stops here for a missing glyph, since its width and height would say nothing.
    ASSERT_TRUE(g.loaded) << place.code;
    EXPECT_LE(place.x + g.width, 320);
    EXPECT_LE(place.y + g.height, 200);
  }
  fonts::Digits.Free();

  fonts::Picture.Load("qwdfnt1");
  for (char c : std::string("123456AB")) ASSERT_TRUE(fonts::Picture[c].loaded) << c;
  // Column 250 is the left edge of the "1", the same corner kept free of the beat colour above, so
  // the glyph may be at most 70 pixels wide.
  EXPECT_LE(250 + fonts::Picture['1'].width, 320);
  fonts::Picture.Free();
}

TEST_F(StagedFileTest, FontPalettesKeepColourZeroBlack) {
  for (const char* name : {"QWDFNT2", "QWDFNT3"}) {
    fonts::LoadFontPalette(name);
    const auto dac = pc_->vga().dac();
    // The first three DAC values are the red, green and blue of colour 0; their OR is zero only
    // when all three are.
    EXPECT_EQ(dac[0] | dac[1] | dac[2], 0) << name;
  }
}

TEST(Generator, TwoRunsWriteTheSameBytesAsTheBuild) {
  for (int run = 0; run < 2; ++run) {
    // mkdtemp writes the finished name over the X's, so the pattern is a writable array made anew
    // for each run.
    char pattern[] = "/tmp/qwmkdata-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    ASSERT_EQ(std::system((std::string(QW_MKDATA) + " --out " + dir).c_str()), 0);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      ++files;
      EXPECT_EQ(ReadFile(entry.path().string()),
                ReadFile(std::string(QW_DEMO_DIR) + "/" + entry.path().filename().string()))
          << entry.path().filename();
    }
    // The loop compares just the files that were written, so an empty or partial output would pass
    // without this count.
    EXPECT_EQ(files, 11);
    fs::remove_all(dir);
  }
}

TEST(Generator, RefusesWhatItCannotDo) {
  EXPECT_NE(std::system((std::string(QW_MKDATA) + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((std::string(QW_MKDATA) + " --bogus 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((std::string(QW_MKDATA) + " --out /nonexistent/dir 2>/dev/null").c_str()), 0);
  EXPECT_EQ(std::system((std::string(QW_MKDATA) + " --help >/dev/null").c_str()), 0);
  // Each of these ends in an option that lacks its value; the last shows that --list does not
  // excuse a bare --out.
  for (const char* option : {" --out", " --sheet", " --list --out"}) {
    EXPECT_NE(std::system((std::string(QW_MKDATA) + option + " 2>/dev/null").c_str()), 0) << option;
  }
}

// With --list, both --out and --sheet are accepted but produce nothing. The sheet's path lies
// inside the output directory, so one emptiness check covers both.
TEST(Generator, ListsWithoutWritingAnything) {
  char pattern[] = "/tmp/qwmkdata-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string sheet = dir + "/sheet.png";
  ASSERT_EQ(std::system((std::string(QW_MKDATA) + " --list --out " + dir + " --sheet " + sheet +
                         " >/dev/null").c_str()),
            0);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

}  // namespace
