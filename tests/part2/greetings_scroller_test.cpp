#include "part2/greetings_scroller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "part2/greetings_texts.h"
#include "screenlib/fonts.h"
#include "tests/support/data_files.h"
#include "tests/part2/part2_fixture.h"
#include "rtl/runtime.h"

namespace {

using greetings::Cursor;
using greetings::GreetingsBand;
using greetings::ScrollCursor;

// Glyph column c, row r, as a pixel colour that names both.
uint8_t Pixel(int c, int r) { return static_cast<uint8_t>(10 * (c + 1) + r); }

class GreetingsTest : public Part2Test {
 protected:
  // The font of `glyphs`, loaded as the scroller loads it.
  void LoadFont(const std::vector<data_files::Glyph>& glyphs) {
    MakeFile("QWDFNT2.001", data_files::GlyphFile(glyphs));
    fonts::Scroller.Load("QWDFNT2");
  }

  // What one advance and draw put into a band column that held 0xEE: the
  // glyph column it shows (from 1), 0 for a cleared column, -1 when
  // nothing was drawn; -2 for anything else.
  int Step(std::string_view text, int x) {
    for (auto& row : GreetingsBand) row[x] = 0xEE;
    greetings::AdvanceCursor(text);
    greetings::DrawCursorColumn(text, x);
    bool untouched = true, clear = true;
    for (const auto& row : GreetingsBand) {
      untouched = untouched && row[x] == 0xEE;
      clear = clear && row[x] == 0;
    }
    if (untouched) return -1;
    if (clear) return 0;
    const fonts::Glyph& a = fonts::Scroller['A'];
    const int top = (50 - a.height) / 2;
    for (int c = 1; c <= a.width; ++c) {
      bool match = true;
      for (int r = 0; r < greetings::kBandRows; ++r) {
        const bool in_glyph = r >= top && r < top + a.height;
        match = match && GreetingsBand[r][x] == (in_glyph ? Pixel(c - 1, r - top) : 0);
      }
      if (match) return c;
    }
    return -2;
  }

  std::vector<int> Steps(std::string_view text, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(Step(text, 319 - i % 2));
    return out;
  }
};

const data_files::Glyph kA{'A', 3, 4, Pixel};

}  // namespace

TEST(BandWave, OnePeriodOfTheBobInSixtyTwoRows) {
  const int expected[62] = {70, 75, 79, 83, 88, 92, 96,  99,  103, 106, 108, 110, 112, 114, 114, 115,
                            115, 114, 114, 112, 110, 108, 106, 103, 99, 96, 92, 88, 83, 79, 75, 70,
                            65, 61, 57, 52, 48, 44, 41, 37, 34, 32, 30, 28, 26, 26, 25, 25,
                            26, 26, 28, 30, 32, 34, 37, 41, 44, 48, 52, 57, 61, 65};
  greetings::ComputeBandWave();
  for (int i = 0; i < 62; ++i) EXPECT_EQ(greetings::BandWave[i], expected[i]) << i;
}

TEST_F(GreetingsTest, TheCursorWalksCellsOfTheGlyphsWidthAndAGap) {
  struct Case {
    const char* name;
    std::vector<data_files::Glyph> font;
    std::string text;
    ScrollCursor start;
    std::vector<int> columns;
  };
  const data_files::Glyph narrow_space{' ', 1, 4, [](int, int) { return 0; }};
  const Case cases[] = {
      // The first text starts inside its first cell, the others before it.
      {"first text", {kA}, "AA", {1, 1}, {2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1}},
      {"later text", {kA}, "AA", {0, 7}, {1, 2, 3, 0, 1, 2, 3, 0, 1, 2}},
      // A character the font lacks is one column left as the shift left it.
      {"digit", {kA}, "A1A", {0, 1}, {1, 2, 3, 0, -1, 1, 2, 3, 0, 1, 2, 3, 0, -1, 1}},
      {"lower case", {kA}, "AaA", {0, 1}, {1, 2, 3, 0, -1, 1, 2}},
      // Without a space of its own the font gets a blank one as wide as A.
      {"blank space", {kA}, "A A", {0, 1}, {1, 2, 3, 0, 0, 0, 0, 0, 1, 2, 3, 0, 1}},
      {"the font's space", {kA, narrow_space}, "A A", {0, 1}, {1, 2, 3, 0, 0, 0, 1, 2, 3, 0, 1}},
  };
  for (const Case& c : cases) {
    fonts::Scroller.Free();
    LoadFont(c.font);
    Cursor = c.start;
    EXPECT_EQ(Steps(c.text, static_cast<int>(c.columns.size())), c.columns) << c.name;
  }
}

TEST_F(GreetingsTest, AGlyphTooTallForTheBandKeepsItsMiddleRows) {
  LoadFont({{'A', 2, 60, [](int, int r) { return static_cast<uint8_t>(r + 1); }}});
  for (auto& row : GreetingsBand) row.fill(0xEE);
  Cursor = {1, 0};
  greetings::AdvanceCursor("A");
  greetings::DrawCursorColumn("A", 5);
  // Centred on the top 50 rows: glyph rows 5 to 54 there.
  for (int r = 0; r < greetings::kBandRows; ++r) {
    EXPECT_EQ(GreetingsBand[r][5], r < 50 ? r + 6 : 0) << r;
  }
}

// The whole scroller with glyphs 40 rows high whose row r is colour
// r + 1: the band's place on the screen is where a column runs 1 to 40.
class GreetingsRunTest : public GreetingsTest {
 protected:
  void WriteFont() {
    std::vector<data_files::Glyph> glyphs;
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ; ")) {
      glyphs.push_back({static_cast<uint8_t>(c), 6, 40,
                        [](int, int r) { return static_cast<uint8_t>(r + 1); }});
    }
    MakeFile("QWDFNT2.001", data_files::GlyphFile(glyphs));
    MakeFile("QWDFNT2.000", data_files::FontPalette([](int i) {
               return std::array<uint8_t, 3>{static_cast<uint8_t>(i % 64), 0, 0};
             }));
  }

  // The band's top row in each mode 13h frame that showed it.
  void WatchBand() {
    Watch([this](const vpc::host::Frame& f) {
      if (f.mode_name != "13h") return;
      for (int x : {319, 318}) {
        for (int y = 0; y + 40 <= f.height; ++y) {
          bool run = true;
          for (int r = 0; r < 40 && run; ++r) run = PixelAt(f, x, y + r) == Rgb(r + 1, 0, 0);
          if (run) {
            tops_.push_back(y - 5);
            return;
          }
        }
      }
    });
  }

  // The frames split where the bob starts again.
  std::vector<std::vector<int>> Texts() const {
    std::vector<std::vector<int>> texts;
    for (size_t i = 0; i < tops_.size(); ++i) {
      if (i == 0 || std::abs(tops_[i] - tops_[i - 1]) > 5) texts.emplace_back();
      texts.back().push_back(tops_[i]);
    }
    return texts;
  }

  std::vector<int> tops_;
};

TEST_F(GreetingsRunTest, FiveTextsOfTheirFrameCountsWithTheBandBobbing) {
  WriteFont();
  WatchBand();
  const uint32_t free_before = rtl::MaxAvail();
  greetings::GreetingsScroller();
  EXPECT_EQ(video::GetVideoMode() & 0xFF, 3);
  EXPECT_FALSE(fonts::Scroller['A'].loaded);
  EXPECT_EQ(rtl::MaxAvail(), free_before);

  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 5u);
  // The last frame's band is copied as the scroller ends: the switch to
  // text comes before the display shows it.
  const size_t shown[5] = {1711, 752, 1745, 1484, 1893 - 1};
  size_t total = 0;
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(texts[k].size(), shown[k]) << "text " << k + 1;
    EXPECT_EQ(greetings::GreetingsTexts[k].frames, k == 4 ? shown[k] + 1 : shown[k]);
    total += texts[k].size();
    for (size_t f = 0; f < texts[k].size(); ++f) {
      ASSERT_EQ(texts[k][f], greetings::BandWave[f % 62]) << "text " << k + 1 << " frame " << f;
    }
    // Band rows 70..129 at phase 0, 115..174 at 15 and 16, 25..84 at 46 and 47.
    EXPECT_EQ(texts[k][0], 70);
    EXPECT_EQ(texts[k][15], 115);
    EXPECT_EQ(texts[k][16], 115);
    EXPECT_EQ(texts[k][46], 25);
    EXPECT_EQ(texts[k][47], 25);
  }
  EXPECT_EQ(total + 1, 7585u);
}

TEST_F(GreetingsRunTest, EscDuringTheThirdTextEndsTheDemoWithTheFontReleased) {
  // Texts 1 and 2 take 2463 frames of 14.27 ms, 35.1 s; text 3 ends at 60 s.
  Boot(KeyAt(45, 27, 0x01));
  WriteFont();
  WatchBand();
  const uint32_t free_before = rtl::MaxAvail();
  EXPECT_EQ(ExitCodeOf(greetings::GreetingsScroller), vpc::kRestartExitCode);
  EXPECT_EQ(shown_top_row_, "Trying to CHEAT eh?? ... Buhahahahahhahaha.......");
  EXPECT_FALSE(fonts::Scroller['A'].loaded);
  EXPECT_EQ(rtl::MaxAvail(), free_before);
  EXPECT_EQ(Texts().size(), 3u) << "no later text is shown";
}

TEST(GreetingsTexts, OnlyCapitalsSpacesAndSemicolonsEndingInAPause) {
  const size_t lengths[5] = {234, 121, 244, 195, 245};
  for (int k = 0; k < 5; ++k) {
    const std::string_view text = greetings::GreetingsTexts[k].text;
    EXPECT_EQ(text.size(), lengths[k]) << "text " << k + 1;
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ ;"), std::string_view::npos)
        << "text " << k + 1;
    EXPECT_NE(text.front(), ' ');
    const size_t trailing = text.size() - 1 - text.find_last_not_of(' ');
    EXPECT_GE(trailing, 26u) << "text " << k + 1;
    EXPECT_LE(trailing, 44u) << "text " << k + 1;
  }
}
