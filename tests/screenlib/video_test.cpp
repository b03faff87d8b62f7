/*
 * Runs the drawing, mode and timing routines on the emulated PC and reads screen memory back.
 * Before each test the fixture sets mode 13h and fills the 64000 pixels with a marker, so that a
 * skipped pixel can be told from a drawn one. The tests share the library's globals, DrawTarget
 * among them, so a test that redirects drawing has to point it back.
 */
#include "screenlib/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "screenlib/palette.h"
#include "tests/screenlib/screen_fixture.h"
#include "vpc/bios.h"

namespace {

// Outside the 1..200 of Picture and the 0..199 of the clean background, so a drawn pixel cannot
// pass for a skipped one.
constexpr uint8_t kUntouched = 0xEE;

class VideoTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    palette::SetMode13h();
    std::fill(Screen(), Screen() + 64000, kUntouched);
  }
  // A picture window of 65536 bytes: 64000 of picture, a tail of colour 0.
  static std::vector<uint8_t> Picture(int seed) {
    // The full 64 KB lets a wrapped 16-bit offset be read without leaving the vector; from 64000
    // up it gives colour 0, which the picture itself never holds.
    std::vector<uint8_t> p(65536, 0);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < 64000; ++i) p[i] = static_cast<uint8_t>(1 + rng() % 200);
    return p;
  }
  uint8_t At(int x, int y) { return Screen()[320 * y + x]; }
};

TEST_F(VideoTest, StartupModeAndItsRestore) {
  struct Case {
    bool rows50;
    uint16_t startup_mode;
    uint8_t rows_after_restore_minus_one;
  };
  // The restore starts from mode 13h, so a SetVideoMode that did nothing would fail here.
  for (const Case c : {Case{false, 0x0003, 24}, Case{true, 0x3103, 49}}) {
    SCOPED_TRACE(c.rows50 ? "50 rows" : "25 rows");
    Boot(vpc::Settings{}, 3, c.rows50);
    EXPECT_EQ(video::StartupMode, c.startup_mode);
    palette::SetMode13h();
    video::SetVideoMode(video::StartupMode);
    EXPECT_EQ(vpc::bios::GetVideoMode().mode, 3);
    EXPECT_EQ(vpc::bios::DataByte(vpc::bios::kDataRowsMinusOne),
              c.rows_after_restore_minus_one);
    EXPECT_EQ(video::GetVideoMode(), c.startup_mode);
  }
}

TEST_F(VideoTest, ZoomAtOneToOneCopiesAndMirrors) {
  const auto pic = Picture(1);
  video::ZoomBlit(pic.data(), 320, 200, 0, 0, 319, 199);
  EXPECT_TRUE(std::equal(Screen(), Screen() + 64000, pic.begin()));

  // Swapped x ends mirror the picture: screen column 0 shows source column 319.
  video::ZoomBlit(pic.data(), 320, 200, 319, 0, 0, 199);
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(At(x, y), pic[320 * y + 319 - x]) << x << "," << y;
  }
}

TEST_F(VideoTest, ZoomToTheCornerBeyondTheScreenIsClipped) {
  const auto pic = Picture(2);
  // W = 321, H = 201: 320 columns and 200 rows, and with a 321 × 201 source
  // an exact copy of a 320-wide picture.
  video::ZoomBlit(pic.data(), 321, 201, 0, 0, 320, 200);
  EXPECT_TRUE(std::equal(Screen(), Screen() + 64000, pic.begin()));
  // From row 50 down: rows 50..199 drawn, the rows above left alone.
  std::fill(Screen(), Screen() + 64000, kUntouched);
  // The target is 321 by 151, one column and one row beyond the screen. The picture holds no 0xEE,
  // so counting changed pixels counts drawn ones.
  video::ZoomBlit(pic.data(), 320, 200, 0, 50, 320, 200);
  for (int y = 0; y < 200; ++y) {
    int drawn = 0;
    for (int x = 0; x < 320; ++x) drawn += At(x, y) != kUntouched;
    EXPECT_EQ(drawn, y < 50 ? 0 : 320) << "row " << y;
  }
}

TEST_F(VideoTest, ShearedZoomFrameReadsTheWrappedWindow) {
  const auto pic = Picture(3);
  auto R = [](double v) { return static_cast<int64_t>(std::round(v)); };
  for (const int w : {820, 700, 321}) {
    SCOPED_TRACE(w);
    const int h = w - 120;
    video::ZoomBlit(pic.data(), static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, 0, 320, 200);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        // The screen row advances the source by 320 - w and the source row by w, wrapped to 16
        // bits. With w = 820 and h = 700, row 199 takes source row 693: 63680 + 820 * (693 - 199)
        // = 468760, which wraps to 10008. With w = 321 the formula is a plain copy.
        const int64_t offset =
            (320 * y + w * (R(y * h / 201.0) - y) + R(x * w / 321.0)) & 0xFFFF;
        ASSERT_EQ(At(x, y), pic[offset]) << x << "," << y;
      }
    }
  }
}

// The largest source sizes: the row step is kept to 16 bits however far
// past 32 bits its product goes.
TEST_F(VideoTest, ZoomOfTheLargestSourceIntoOneRow) {
  const auto pic = Picture(5);
  auto R = [](double v) { return static_cast<int64_t>(std::round(v)); };
  for (const uint16_t y : {0, 120}) {
    SCOPED_TRACE(y);
    std::fill(Screen(), Screen() + 64000, kUntouched);
    video::ZoomBlit(pic.data(), 65535, 65535, 0, y, 319, y);
    for (int x = 0; x < 320; ++x) {
      // The target row does not enter the offset. Column 1 reads offset 205; column 319 reads
      // 65330, in the tail of colour 0.
      ASSERT_EQ(At(x, y), pic[R(x * 65535 / 320.0) & 0xFFFF]) << x;
    }
    EXPECT_EQ(std::count(Screen(), Screen() + 64000, kUntouched), 64000 - 320);
  }
}

TEST_F(VideoTest, ZoomDrawsIntoTheDrawTarget) {
  const auto pic = Picture(4);
  std::vector<uint8_t> page(64000, 0);
  video::DrawTarget = page.data();
  video::ZoomBlit(pic.data(), 320, 200, 0, 0, 319, 199);
  // DrawTarget is global and would otherwise keep pointing into a vector that dies with this test.
  video::DrawTarget = video::VgaScreen();
  EXPECT_TRUE(std::equal(page.begin(), page.end(), pic.begin()));
  EXPECT_EQ(At(0, 0), kUntouched);
}

TEST_F(VideoTest, CopyWordsLeavesAnOddLastByte) {
  std::vector<uint8_t> source(9, 5), destination(9, 0);
  // Nine bytes hold four whole words; the ninth byte keeps its 0.
  video::CopyWords(source.data(), destination.data(), 9);
  EXPECT_EQ(destination, (std::vector<uint8_t>{5, 5, 5, 5, 5, 5, 5, 5, 0}));
}

TEST_F(VideoTest, BoxIncludesBothEnds) {
  video::FillBox(10, 20, 12, 21, 3);
  int filled = 0;
  for (int i = 0; i < 64000; ++i) filled += Screen()[i] == 3;
  EXPECT_EQ(filled, 6);
  EXPECT_EQ(At(10, 20), 3);
  EXPECT_EQ(At(12, 21), 3);
}

TEST_F(VideoTest, BlockGoesToTheScreenWhateverTheTarget) {
  std::vector<uint8_t> page(64000, 0);
  video::DrawTarget = page.data();
  const uint8_t block[] = {1, 2, 3, 4, 5, 6};
  video::PutBlock(100, 10, block, 3, 2);
  video::DrawTarget = video::VgaScreen();
  EXPECT_EQ(At(100, 10), 1);
  EXPECT_EQ(At(102, 10), 3);
  EXPECT_EQ(At(103, 10), kUntouched);
  EXPECT_EQ(At(100, 11), 4);
  EXPECT_EQ(At(102, 11), 6);
  EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(VideoTest, RomTextStartsOneCellToTheRight) {
  video::DrawRomText("A", 0, 0, 9);
  const uint8_t* glyph = video::RomFont + 8 * 'A';
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Bit 7 is the leftmost pixel: x = 8 shifts by 7, x = 15 by 0. The y < 8 test must precede
      // glyph[y], since the glyph has 8 bytes and y runs to 15.
      const bool lit = x >= 8 && x < 16 && y < 8 && (glyph[y] >> (15 - x) & 1);
      EXPECT_EQ(At(x, y), lit ? 9 : kUntouched) << x << "," << y;
    }
  }
  video::DrawRomText("", 0, 0, 9);
  video::SelectRomFont(6);
  video::DrawRomText("B", 100, 100, 4);
  // RomFont is read again after SelectRomFont, because the glyphs now take 16 bytes each.
  const uint8_t* tall = video::RomFont + 16 * 'B';
  for (int r = 0; r < 16; ++r) {
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(At(108 + k, 100 + r), (tall[r] >> (7 - k) & 1) ? 4 : kUntouched);
    }
  }
}

TEST_F(VideoTest, SpritesInTheirThreeWays) {
  const uint8_t image[] = {0, 1, 2, 0x10};
  struct Case {
    const char* name;
    int16_t transparent;
    uint8_t orMode;
    std::array<uint8_t, 4> want;  // over a background of 0x21
  };
  // The or case merges bits: 0x21 | 0x02 = 0x23 and 0x21 | 0x10 = 0x31. A transparent value of -1
  // matches no byte, so colour 0 is drawn too.
  const Case cases[] = {
      {"or", 0, 1, {0x21, 0x21, 0x23, 0x31}},
      {"opaque", -1, 0, {0, 1, 2, 0x10}},
      {"colour 0 clear", 0, 0, {0x21, 1, 2, 0x10}},
      {"colour 2 clear", 2, 0, {0, 1, 0x21, 0x10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(Screen(), Screen() + 64000, 0x21);
    video::SpriteRecord& s = video::SpriteSlot(0);  // slot 256
    s.width = 2;
    s.height = 2;
    s.image = image;
    s.transparent = c.transparent;
    s.orMode = c.orMode;
    video::MoveSprite(0, 30, 40);
    video::DrawSprite(0);
    EXPECT_EQ(&video::Sprites[255], &s);
    EXPECT_EQ((std::array<uint8_t, 4>{At(30, 40), At(31, 40), At(30, 41), At(31, 41)}), c.want);
    EXPECT_EQ(At(32, 40), 0x21);
  }
}

TEST_F(VideoTest, SpriteBackgroundComesBackFromTheOldPlace) {
  std::vector<uint8_t> clean(64000);
  for (size_t i = 0; i < clean.size(); ++i) clean[i] = static_cast<uint8_t>(i % 200);
  video::SpriteRecord& s = video::SpriteSlot(1);
  s.width = 3;
  s.height = 2;
  video::MoveSprite(1, 50, 60);
  video::MoveSprite(1, 51, 61);
  EXPECT_EQ(s.oldX, 50);
  EXPECT_EQ(s.oldY, 60);
  // The sprite now stands at (51, 61), but the restore must go by oldX and oldY. Pixel (53, 62)
  // belongs to the new place alone and has to stay untouched.
  video::RestoreSpriteBackground(clean.data(), Screen(), 1);
  for (int y = 59; y <= 62; ++y) {
    for (int x = 49; x <= 53; ++x) {
      const bool inside = x >= 50 && x <= 52 && y >= 60 && y <= 61;
      EXPECT_EQ(At(x, y), inside ? clean[320 * y + x] : kUntouched) << x << "," << y;
    }
  }
}

TEST_F(VideoTest, BorderColourIsOff) {
  const uint8_t overscan = pc_->vga().attribute(0x11);
  video::SetBorderColor(4);
  EXPECT_EQ(pc_->vga().attribute(0x11), overscan);
  EXPECT_TRUE(std::all_of(Screen(), Screen() + 64000, [](uint8_t b) { return b == kUntouched; }));
}

TEST_F(VideoTest, RetraceWaitEndsAsTheRetraceEnds) {
  // The first wait only lines the clock up with the end of a retrace, where bit 3 of port 0x3DA
  // reads 0. The second then spans one whole frame, about 14.27 ms, checked to 5 microseconds.
  video::WaitRetrace();
  const uint64_t first = pc_->now();
  EXPECT_EQ(vpc::Pc().In8(0x3DA) & 0x08, 0);
  video::WaitRetrace();
  const double frame_ns = pc_->vga().Timing().frame_ns;
  EXPECT_NEAR(static_cast<double>(pc_->now() - first), frame_ns, 5000.0);
  EXPECT_NEAR(1e9 / frame_ns, 70.1, 0.1);
}

}  // namespace
