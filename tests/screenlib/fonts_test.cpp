#include "screenlib/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

#include "screenlib/palette.h"
#include "tests/screenlib/screen_fixture.h"
#include "tests/support/data_files.h"
#include "rtl/runtime.h"

namespace {

struct Record {
  uint8_t code, width, height, colour;
};

// A glyph file of records each filled with its colour except a clear (0)
// first pixel.
std::string GlyphFile(const std::vector<Record>& records) {
  std::vector<data_files::Glyph> glyphs;
  for (const Record& r : records) {
    glyphs.push_back({r.code, r.width, r.height, [colour = r.colour](int c, int row) {
                        return c == 0 && row == 0 ? uint8_t{0} : colour;
                      }});
  }
  return data_files::GlyphFile(glyphs);
}

class FontTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    palette::SetMode13h();
    std::fill(Screen(), Screen() + 64000, 0xEE);
  }
  // Leftmost column with a glyph pixel (colour `colour`) in row `y`, -1 if none.
  int FirstColumnOf(uint8_t colour, int y) {
    for (int x = 0; x < 320; ++x) {
      if (Screen()[320 * y + x] == colour) return x;
    }
    return -1;
  }
  int CountOf(uint8_t colour) {
    return static_cast<int>(std::count(Screen(), Screen() + 64000, colour));
  }
};

TEST_F(FontTest, HeaderOnlyLoadsNoGlyphs) {
  MakeFile("empty.001", std::string(20, 'H'));
  fonts::Digits.Load("empty");
  for (const fonts::Glyph& g : fonts::Digits.glyphs) EXPECT_FALSE(g.loaded);
  fonts::Digits.DrawText(0, 0, "ABC 12");
  EXPECT_EQ(CountOf(0xEE), 64000);
}

TEST_F(FontTest, PenAdvance) {
  MakeFile("f.001", GlyphFile({{'A', 10, 4, 1}, {'B', 12, 4, 2}}));
  fonts::Digits.Load("f");
  struct Case {
    const char* text;
    int b_at;  // from x = 50
  };
  const Case cases[] = {
      {"AB", 50 + 11},
      {"A B", 50 + 11 + 13},  // the space is as wide as B, plus 1
      {"AbB", 50 + 11},       // lower case is skipped without moving
      {"CCB", 50 + 2},        // no glyph: width 0, plus 1
      {"A \x7f" "B", 50 + 11 + 1},  // a space before a character without a glyph: 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::fill(Screen(), Screen() + 64000, 0xEE);
    fonts::Digits.DrawText(50, 30, c.text);
    // Row 31: the first pixel of each glyph is clear, so look one row down.
    EXPECT_EQ(FirstColumnOf(2, 31), c.b_at);
  }
}

TEST_F(FontTest, ClearPixelsLeaveTheScreen) {
  MakeFile("f.001", GlyphFile({{'A', 3, 2, 5}}));
  fonts::Digits.Load("f");
  video::DrawTarget = nullptr;  // glyphs always go to the screen
  fonts::Digits.DrawGlyph(10, 10, 'A');
  video::DrawTarget = video::VgaScreen();
  EXPECT_EQ(Screen()[320 * 10 + 10], 0xEE);
  EXPECT_EQ(Screen()[320 * 10 + 11], 5);
  EXPECT_EQ(Screen()[320 * 11 + 12], 5);
  EXPECT_EQ(CountOf(5), 5);
}

// A glyph takes the video memory's time for each pixel it draws, and a
// frame that ends while it is drawn shows it as far as it got: here the
// frame ends at its first pixel, after so many, at its last one, or not
// at all.
TEST_F(FontTest, AFrameEndingWhileAGlyphIsDrawnShowsItAsFarAsItGot) {
  // Whatever a frame end leaves in video memory, as the VGA scans it out.
  struct ScreenAtFrameEnds final : public TestHost {
    void Present(const vpc::host::Frame&) override {
      const uint8_t* screen = video::VgaScreen();
      shown.push_back(static_cast<int>(std::count(screen, screen + 64000, 5)));
    }
    std::vector<int> shown;  // glyph pixels in each frame
  };
  MakeFile("f.001", GlyphFile({{'A', 30, 20, 5}}));
  fonts::Digits.Load("f");
  constexpr int kPixels = 30 * 20 - 1;
  const uint64_t byte_ns = pc_->profile().video_byte_ns;
  ASSERT_GT(byte_ns, 0u);
  struct Case {
    const char* what;
    int before_end;    // pixels drawn when the next frame ends
    int first_frame;   // glyph pixels the frame shows
  };
  const Case cases[] = {
      {"at its first pixel", 1, 1},
      {"after some", 37, 37},
      {"at its last pixel", kPixels, kPixels},
      {"after it", kPixels + 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(Screen(), Screen() + 64000, 0xEE);
    auto host = std::make_unique<ScreenAtFrameEnds>();
    ScreenAtFrameEnds* watch = host.get();
    pc_->SetHost(std::move(host));
    pc_->Spend(1);  // the frame timing taken in
    const uint64_t end = pc_->vga().NextFrameEnd(pc_->now());
    pc_->Spend(end - c.before_end * byte_ns - pc_->now());
    watch->shown.clear();
    const uint64_t start = pc_->now();
    fonts::Digits.DrawGlyph(100, 50, 'A');
    EXPECT_EQ(pc_->now() - start, kPixels * byte_ns);
    EXPECT_EQ(CountOf(5), kPixels);
    if (c.first_frame < 0) {
      EXPECT_TRUE(watch->shown.empty());
    } else {
      ASSERT_EQ(watch->shown.size(), 1u);
      EXPECT_EQ(watch->shown[0], c.first_frame);
    }
  }
}

// Offsets in the A000h window are 16-bit: a row that runs past its end
// goes on at its start, as on the PC.
TEST_F(FontTest, AGlyphRowPastTheWindowsEndGoesOnAtItsStart) {
  MakeFile("f.001", GlyphFile({{'A', 10, 2, 5}}));
  fonts::Digits.Load("f");
  uint8_t* window = video::VgaScreen();
  std::fill(window, window + 65536, 0xEE);
  fonts::Digits.DrawGlyph(250, 204, 'A');  // 320 * 204 + 250 = 65530
  // The first pixel of the first row is clear.
  EXPECT_EQ(window[65530], 0xEE);
  for (int offset : {65531, 65535, 0, 3, 65530 + 320 - 65536, 65530 + 329 - 65536})
    EXPECT_EQ(window[offset], 5) << offset;
  EXPECT_EQ(window[4], 0xEE);
  EXPECT_EQ(std::count(window, window + 65536, 5), 19);
}

TEST_F(FontTest, ScrollerFontGetsABlankSpaceAsLargeAsA) {
  MakeFile("s.001", GlyphFile({{'A', 9, 7, 1}}));
  fonts::Scroller.Load("s");
  const fonts::Glyph& space = fonts::Scroller[' '];
  ASSERT_TRUE(space.loaded);
  EXPECT_EQ(space.width, 9);
  EXPECT_EQ(space.height, 7);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(space.image[i], 0);
  // The other forms do not add one.
  MakeFile("s.fnt", GlyphFile({{'A', 9, 7, 1}}));
  fonts::Picture.Load("s");
  EXPECT_TRUE(fonts::Picture['A'].loaded);
  EXPECT_FALSE(fonts::Picture[' '].loaded);
}

TEST_F(FontTest, ScrollerKeepsASpaceOfItsOwn) {
  MakeFile("s.001", GlyphFile({{'A', 9, 7, 1}, {' ', 4, 2, 3}}));
  fonts::Scroller.Load("s");
  EXPECT_EQ(fonts::Scroller[' '].width, 4);
}

TEST_F(FontTest, RecordsOutsideTheTableAreSkippedAndLaterOnesReplace) {
  MakeFile("f.001", GlyphFile({{'a', 5, 5, 1}, {31, 2, 2, 1}, {'B', 3, 3, 2}, {']', 1, 1, 3},
                               {'B', 4, 2, 4}}));
  const uint32_t free_before = rtl::MaxAvail();
  fonts::Digits.Load("f");
  EXPECT_EQ(fonts::Digits['B'].width, 4);
  EXPECT_EQ(fonts::Digits['B'].image[1], 4);
  EXPECT_TRUE(fonts::Digits[']'].loaded);
  fonts::Digits.Free();
  for (const fonts::Glyph& g : fonts::Digits.glyphs) EXPECT_FALSE(g.loaded);
  EXPECT_EQ(rtl::MaxAvail(), free_before);
}

TEST_F(FontTest, TruncatedFilesStopWithTheReadError) {
  const std::string whole = GlyphFile({{'A', 4, 4, 1}, {'a', 4, 4, 1}, {'B', 4, 4, 1}});
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"in the pixels", whole.substr(0, whole.size() - 1)},
      {"in the record head", whole.substr(0, 20 + 19 * 2 + 2)},
      {"in a skipped record", whole.substr(0, 20 + 19 + 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFile("t.001", c.file);
    EXPECT_EQ(ExitCodeOf([] { fonts::Digits.Load("t"); }), 100);
    fonts::Digits.glyphs = {};
  }
  EXPECT_EQ(ExitCodeOf([] { fonts::Digits.Load("missing"); }), 2);
}

TEST_F(FontTest, PaletteFile) {
  std::string pal(800, '\0');
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<char>(i % 64);
  MakeFile("p.000", pal);
  fonts::LoadFontPalette("p");
  palette::Palette256 dac;
  palette::GetDacPalette(dac);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(dac[i], i % 64);
  MakeFile("q.000", pal.substr(0, 767));
  EXPECT_EQ(ExitCodeOf([] { fonts::LoadFontPalette("q"); }), 100);
}

TEST_F(FontTest, DigitFramesDrawOverEachOther) {
  std::string pal(768, '\0');
  pal[7 * 3] = 63;
  MakeFile("qwdfnt3.000", pal);
  std::vector<Record> digits;
  for (uint8_t d = 1; d <= 7; ++d) digits.push_back({static_cast<uint8_t>('0' + d), 6, 5, d});
  MakeFile("qwdfnt3.001", GlyphFile(digits));
  const uint32_t free_before = rtl::MaxAvail();
  const uint64_t begin = pc_->now();
  fonts::PlayDigitFrames();
  EXPECT_GE(pc_->now() - begin, 7 * 280 * vpc::kNsPerMs);
  EXPECT_LT(pc_->now() - begin, 7 * 281 * vpc::kNsPerMs);
  EXPECT_EQ(Screen()[320 * 76 + 114], 1);  // the part of "1" no later digit covers
  EXPECT_EQ(Screen()[320 * 75 + 150], 7);  // "7" at 149, 74
  EXPECT_EQ(Screen()[320 * 74 + 149], 6);  // its clear corner shows the "6" below
  EXPECT_EQ(rtl::MaxAvail(), free_before);
  for (const fonts::Glyph& g : fonts::Digits.glyphs) EXPECT_FALSE(g.loaded);
}

}  // namespace
