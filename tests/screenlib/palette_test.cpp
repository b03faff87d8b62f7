/*
 * Checks the DAC palette and mode 13h pixel routines by writing through one call and reading back
 * through another, or straight from video memory. Palettes are 768 bytes, red, green and blue for
 * each of 256 colours.
 */
#include "screenlib/palette.h"

#include <gtest/gtest.h>

#include "tests/screenlib/screen_fixture.h"

namespace {

class PaletteTest : public ScreenTest {};

// Neighbouring bytes differ by 7 or 8 modulo 64, so a palette shifted by one component does not
// compare equal. All values fit the DAC's six bits.
palette::Palette256 Ramp() {
  palette::Palette256 p;
  for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<uint8_t>((k * 7 + k / 3) % 64);
  return p;
}

TEST_F(PaletteTest, PaletteReadsBackAsWritten) {
  palette::SetMode13h();
  const palette::Palette256 written = Ramp();
  palette::SetDacPalette(written);
  palette::Palette256 read{};
  palette::GetDacPalette(read);
  EXPECT_EQ(read, written);
}

TEST_F(PaletteTest, OneColourChangesOnlyItsEntryAndKeepsSixBits) {
  struct Case {
    uint8_t index, r, g, b, want_r, want_g, want_b;
  };
  // The upper two bits are dropped, not clamped: 64 becomes 0, while 255 becomes 63.
  const Case cases[] = {{0, 63, 63, 63, 63, 63, 63},
                        {0, 255, 255, 255, 63, 63, 63},
                        {255, 64, 4, 3, 0, 4, 3},
                        {69, 1, 2, 3, 1, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.index));
    const palette::Palette256 before = Ramp();
    palette::SetDacPalette(before);
    palette::SetDacColor(c.index, c.r, c.g, c.b);
    palette::Palette256 after{};
    palette::GetDacPalette(after);
    palette::Palette256 want = before;
    want[c.index * 3] = c.want_r;
    want[c.index * 3 + 1] = c.want_g;
    want[c.index * 3 + 2] = c.want_b;
    EXPECT_EQ(after, want);
  }
}

TEST_F(PaletteTest, PixelAtTheScreenSegmentIsThePixelOfMode13h) {
  palette::SetMode13h();
  palette::PutPixel13h(17, 123, 200);
  palette::PutPixelAt(18, 123, 201, video::VgaScreen());
  EXPECT_EQ(Screen()[320 * 123 + 17], 200);
  EXPECT_EQ(Screen()[320 * 123 + 18], 201);
  EXPECT_EQ(palette::GetPixelAt(17, 123, video::VgaScreen()), 200);
  EXPECT_EQ(palette::GetPixelAt(319, 199, video::VgaScreen()), 0);
}

}  // namespace
