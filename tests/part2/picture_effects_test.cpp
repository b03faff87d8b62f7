/*
 * Checks the picture effects by what the virtual VGA holds and displays. A generated PCX with a
 * known colour for each pixel is written, an effect is run, and the test then reads the view start
 * of the displayed frames, their pixels, the DAC, the screen memory and the free heap. The
 * remaining tests cover the ways the effects end the program: a picture that will not load, and
 * the closing picture with music playing.
 */
#include "part2/picture_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "screenlib/fonts.h"
#include "tests/support/data_files.h"
#include "tests/part2/part2_fixture.h"
#include "tests/support/module_writer.h"
#include "rtl/console.h"
#include "rtl/runtime.h"

namespace {

// Picture row r in colour 1 + r % 60, except a patch of colour 69 at the
// top left; colour c is (c % 64, 0, 0) in the file, 69 whatever the case.
uint8_t PictureColour(int x, int y) { return x < 16 && y < 16 ? 69 : 1 + y % 60; }

// Green and blue stay 0 from the initialiser and red wraps at 64 to stay in the DAC's range:
// colour 70 is (6, 0, 0).
palette::Palette256 FilePalette(std::array<uint8_t, 3> colour69) {
  palette::Palette256 p{};
  for (int c = 0; c < 256; ++c) p[c * 3] = static_cast<uint8_t>(c % 64);
  p[69 * 3] = colour69[0];
  p[69 * 3 + 1] = colour69[1];
  p[69 * 3 + 2] = colour69[2];
  return p;
}

class PictureEffectsTest : public Part2Test {
 protected:
  void WritePicture(std::array<uint8_t, 3> colour69 = {63, 63, 63}) {
    MakeFile("qwdat.003", data_files::Pcx(PictureColour, FilePalette(colour69)));
  }

  // The view row each displayed frame started at.
  void WatchViewRows() {
    Watch([this](const vpc::host::Frame&) {
      // CRTC registers 0x0C and 0x0D are the high and low byte of the display start address, and a
      // view row is 160 addresses: 0x7D00 is 32000, row 200.
      const auto& vga = pc_->vga();
      view_rows_.push_back((vga.crtc(0x0C) << 8 | vga.crtc(0x0D)) / 160);
    });
  }

  std::array<uint8_t, 3> Dac(int index) const {
    const auto& dac = pc_->vga().dac();
    return {dac[index * 3], dac[index * 3 + 1], dac[index * 3 + 2]};
  }

  std::vector<int> view_rows_;
};

// The rows each frame showed, with repeats of a row collapsed.
std::vector<int> Distinct(const std::vector<int>& rows) {
  std::vector<int> out;
  for (int r : rows) {
    // Only neighbours are compared, so a row that comes back after another one is listed again and
    // a jump in the slide shows up.
    if (out.empty() || out.back() != r) out.push_back(r);
  }
  return out;
}

// Both ends are included and the direction follows from their order: (160, 200) gives 41 rows, (3,
// 1) gives 3, 2, 1.
std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int r = from; from <= to ? r <= to : r >= to; r += from <= to ? 1 : -1) out.push_back(r);
  return out;
}

}  // namespace

TEST_F(PictureEffectsTest, TheSlidesShowEachViewRowForOneFrame) {
  WritePicture();
  WatchViewRows();
  picture_effects::PictureSlideIn();
  // Lets another frame end, so that the slide's final view row is recorded before the list is
  // copied.
  video::WaitRetrace();
  const std::vector<int> in = view_rows_;
  view_rows_.clear();
  picture_effects::PictureSlideOut();
  video::WaitRetrace();
  const std::vector<int> out = view_rows_;

  // The mode set leaves the view at row 0 for the frame it happens in.
  std::vector<int> expected_in = Range(160, 200);
  expected_in.insert(expected_in.begin(), 0);
  EXPECT_EQ(Distinct(in), expected_in);
  EXPECT_EQ(Distinct(out), (std::vector<int>{0, 200, 199, 198, 197, 196, 195, 194, 193, 192, 191,
                                            190, 189, 188, 187, 186, 185, 184, 183, 182, 181, 180,
                                            179, 178, 177, 176, 175, 174, 173, 172, 171, 170, 169,
                                            168, 167, 166, 165, 164, 163, 162, 161, 160}));
  // One frame each, but the last row, which stays.
  for (int y = 160; y < 200; ++y) {
    EXPECT_EQ(std::count(in.begin(), in.end(), y), 1) << "slide in, row " << y;
    EXPECT_EQ(std::count(out.begin(), out.end(), y + 1), 1) << "slide out, row " << y + 1;
  }
}

TEST_F(PictureEffectsTest, TheLoweredPictureHasFortyBlackRowsAboveIt) {
  WritePicture();
  std::vector<vpc::host::Frame> frames;
  Watch([&](const vpc::host::Frame& f) { frames.push_back(f); });
  picture_effects::PictureSlideOut();
  video::WaitRetrace();
  const vpc::host::Frame& last = frames.back();
  // A displayed frame may have several lines to a picture row; y * scale is the first of them.
  const int scale = last.height / 200;
  for (int y = 0; y < 200; ++y) {
    // The slide ends at view row 160 with the picture starting at row 200, hence 40 black rows.
    // Screen row 40 is picture row 0, colour 1; row 99 is picture row 59, colour 60. Column 100 is
    // clear of the patch.
    const uint32_t expected = y < 40 ? Rgb(0, 0, 0) : Rgb((1 + (y - 40) % 60) % 64, 0, 0);
    ASSERT_EQ(PixelAt(last, 100, y * scale), expected) << "row " << y;
  }
  // The picture's colour-69 patch is on display, in black.
  EXPECT_EQ(PixelAt(last, 5, 45 * scale), Rgb(0, 0, 0));
}

TEST_F(PictureEffectsTest, ColourSixtyNineIsBlackInEveryShowing) {
  const std::array<uint8_t, 3> in_file[] = {{63, 63, 63}, {10, 20, 30}, {0, 0, 0}, {63, 0, 0}};
  struct Showing {
    const char* name;
    void (*show)();
  };
  const Showing showings[] = {
      {"slide in", picture_effects::PictureSlideIn},
      {"mode 13h", [] { picture_effects::ShowPicture13h("qwdat.003"); }},
      {"slide out", picture_effects::PictureSlideOut},
  };
  for (const auto& colour : in_file) {
    WritePicture(colour);
    for (const Showing& s : showings) {
      // A colour that is not black, so that the black left by the showing before cannot satisfy
      // the check. Colour 70 then tells that the rest of the palette did come from the file.
      palette::SetDacColor(69, 1, 2, 3);
      const uint32_t free_before = rtl::MaxAvail();
      s.show();
      EXPECT_EQ(Dac(69), (std::array<uint8_t, 3>{0, 0, 0})) << s.name;
      EXPECT_EQ(Dac(70), (std::array<uint8_t, 3>{70 % 64, 0, 0})) << s.name;
      EXPECT_EQ(rtl::MaxAvail(), free_before) << s.name << ": the buffer is released";
    }
  }
}

TEST_F(PictureEffectsTest, ShowPicture13hPutsThePictureOnTheScreen) {
  WritePicture();
  picture_effects::ShowPicture13h("qwdat.003");
  EXPECT_EQ(video::GetVideoMode() & 0xFF, 0x13);
  for (int y = 0; y < 200; ++y) {
    // Every seventh column is enough to meet the 16-pixel patch, at 0, 7 and 14.
    for (int x = 0; x < 320; x += 7) ASSERT_EQ(Screen()[320 * y + x], PictureColour(x, y));
  }
}

TEST_F(PictureEffectsTest, TheOpeningPictureEndsInMode13hWithTheGlyphOne) {
  WritePicture();
  // "1" a 3 × 2 block of colour 200 with a clear corner.
  MakeFile("qwdfnt1.fnt", data_files::GlyphFile({{'1', 3, 2, [](int c, int r) {
                                                     return c == 0 && r == 0 ? 0 : 200;
                                                   }}}));
  const uint32_t free_before = rtl::MaxAvail();
  picture_effects::OpeningPicture();
  EXPECT_EQ(video::GetVideoMode() & 0xFF, 0x13);
  // The glyph covers columns 250 to 252 of rows 1 and 2. Its colour 0 corner must show the picture
  // through, and column 253 lies just outside it.
  EXPECT_EQ(Screen()[320 * 1 + 250], PictureColour(250, 1)) << "clear pixels leave the picture";
  EXPECT_EQ(Screen()[320 * 1 + 251], 200);
  EXPECT_EQ(Screen()[320 * 2 + 250], 200);
  EXPECT_EQ(Screen()[320 * 2 + 252], 200);
  EXPECT_EQ(Screen()[320 * 2 + 253], PictureColour(253, 2));
  EXPECT_EQ(Dac(69), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_FALSE(fonts::Picture['1'].loaded);
  EXPECT_EQ(rtl::MaxAvail(), free_before);
}

TEST_F(PictureEffectsTest, APictureThatCannotBeLoadedEndsTheProgramSilently) {
  struct Case {
    const char* name;
    std::string file;  // empty: none
  };
  const Case cases[] = {
      {"missing", ""},
      {"not a picture", "just some text"},
      {"truncated", data_files::Pcx(PictureColour, FilePalette({0, 0, 0})).substr(0, 300)},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ + "/qwdat.003");
    if (!c.file.empty()) MakeFile("qwdat.003", c.file);
    for (void (*effect)() : {picture_effects::OpeningPicture, picture_effects::ClosingPicture}) {
      // Both effects write at the same spot; without the move the second "before" would follow the
      // first. Finding the word intact also shows that the text screen was not cleared.
      rtl::console::GotoXY(1, 1);
      rtl::console::Write("before");
      EXPECT_EQ(ExitCodeOf(effect), 0) << c.name;
      EXPECT_EQ(RowText(1), "before") << c.name << ": no message";
    }
  }
}

TEST_F(PictureEffectsTest, TheClosingPictureStopsThePlayingMusicBeforeItEnds) {
  MakeFile("MIDAS.CFG", data_files::MidasConfig());
  MakeFile("qwdmus1.dat", testmod::WriteMod(testmod::SteadySong(4, 6, 125, {0})));
  music::StartMusic("qwdmus1.dat");
  // Without music playing here, the check after the effect would prove nothing. The single order
  // lasts 7.68 s at speed 6 and tempo 125.
  ASSERT_TRUE(soundkit::SoundPlaying());
  EXPECT_EQ(ExitCodeOf(picture_effects::ClosingPicture), 0);
  EXPECT_FALSE(soundkit::SoundPlaying());
}
