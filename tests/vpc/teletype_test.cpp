// The BIOS teletype (interrupt 10h, AH = 0Eh) in text and graphics modes.
#include <gtest/gtest.h>

#include <string_view>

#include "tests/vpc/machine_fixture.h"
#include "vpc/pc.h"
#include "vpc/rom_font.h"

namespace {

constexpr int kWidth = 320;

// Types through the BIOS, then reads the result back from video memory, so the tests see what was
// drawn and not only where the cursor went.
class TeletypeTest : public MachineTest {
 protected:
  void Type(std::string_view text, uint8_t colour) {
    for (char c : text) vpc::bios::Teletype(static_cast<uint8_t>(c), colour);
  }
  // Byte at A000h:offset of a chain-4 screen.
  uint8_t Pixel(int x, int y) const { return vpc::GraphicsWindow()[y * kWidth + x]; }
  // Whether the 8 x 8 cell at text column, row shows `ch` in `colour` on 0.
  ::testing::AssertionResult CellShows(int column, int row, uint8_t ch, uint8_t colour) const {
    for (int line = 0; line < 8; ++line) {
      for (int bit = 0; bit < 8; ++bit) {
        // The top bit of a font byte is the leftmost pixel, hence the shift by 7 for bit 0 and by
        // 0 for bit 7.
        const bool set = (vpc::kRomFont8x8[ch * 8 + line] >> (7 - bit)) & 1;
        const uint8_t got = Pixel(column * 8 + bit, row * 8 + line);
        // Clear bits must read 0, so a cell passes only if its background was drawn over the old
        // contents too.
        if (got != (set ? colour : 0)) {
          return ::testing::AssertionFailure()
                 << "cell " << column << "," << row << " line " << line << " bit " << bit
                 << ": " << int(got);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  std::pair<int, int> Cursor() const {
    const vpc::bios::CursorInfo c = vpc::bios::GetCursor(0);
    return {c.column, c.row};
  }
};

TEST_F(TeletypeTest, Mode13hDrawsTheRomFontInTheColourAndMovesTheCursor) {
  vpc::bios::SetVideoMode(0x13);
  // 0x55 is neither the text colour nor the background 0, so untouched pixels can be told from
  // drawn ones.
  std::fill(vpc::GraphicsWindow(), vpc::GraphicsWindow() + 64000, uint8_t{0x55});
  Type("Ru", 7);
  EXPECT_TRUE(CellShows(0, 0, 'R', 7));
  EXPECT_TRUE(CellShows(1, 0, 'u', 7));
  EXPECT_EQ(Pixel(16, 0), 0x55) << "the next cell is untouched";
  EXPECT_EQ(Pixel(0, 8), 0x55) << "the next row is untouched";
  EXPECT_EQ(Cursor(), std::make_pair(2, 0));

  struct Case {
    std::string_view typed;
    std::pair<int, int> cursor;  // after the typing, from column 2 row 0
  };
  // Carriage return keeps the row, line feed keeps the column, and the bell moves nothing. The 38
  // digits fill columns 2 to 39 and wrap; the last, at index 37, is the 7 looked for after the
  // loop.
  const Case cases[] = {
      {"\r", {0, 0}}, {"\n", {2, 1}}, {"\b", {1, 0}}, {"\a", {2, 0}},
      {"\r\n", {0, 1}}, {std::string_view("0123456789012345678901234567890123456789", 38), {0, 1}},
  };
  for (const Case& c : cases) {
    vpc::bios::SetCursorPosition(0, 2, 0);
    Type(c.typed, 9);
    EXPECT_EQ(Cursor(), c.cursor) << c.typed.size() << " characters";
  }
  EXPECT_TRUE(CellShows(39, 0, '7', 9)) << "the last column is written before the wrap";
}

TEST_F(TeletypeTest, Mode13hScrollsThePictureUpARowPastTheLastOne) {
  vpc::bios::SetVideoMode(0x13);
  // Each line is painted with its own number, so after the scroll a pixel tells which line it came
  // from; 199 still fits a byte.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < kWidth; ++x) vpc::GraphicsWindow()[y * kWidth + x] = static_cast<uint8_t>(y);
  }
  vpc::bios::SetCursorPosition(0, 5, 24);
  Type("A\r\n", 15);
  EXPECT_EQ(Cursor(), std::make_pair(0, 24));
  for (int y = 0; y < 184; ++y) ASSERT_EQ(Pixel(100, y), y + 8) << "line " << y;
  EXPECT_TRUE(CellShows(5, 23, 'A', 15)) << "the character moved up with the picture";
  for (int y = 192; y < 200; ++y) ASSERT_EQ(Pixel(3, y), 0) << "line " << y;
}

TEST_F(TeletypeTest, AnUnchainedModeTakesTheBytesAsTheSequencerRoutesThem) {
  // A tweaked mode made from 13h: the data area still says 13h, chain-4 is
  // off and the map mask selects plane 2 only. The BIOS writes offsets of
  // the 320-byte rows it believes in.
  vpc::bios::SetVideoMode(0x13);
  // The low byte selects the sequencer register and the high byte is its value: 6 into register 4,
  // then 4, which is bit 2, into register 2.
  vpc::Out16(0x3C4, 0x0604);  // memory mode: chain-4 off
  vpc::Out16(0x3C4, 0x0402);  // map mask: plane 2
  std::fill(pc_->vga().planes(), pc_->vga().planes() + 4 * 65536, uint8_t{0x55});
  Type("R", 12);
  const uint8_t* planes = pc_->vga().planes();
  for (int line = 0; line < 8; ++line) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool set = (vpc::kRomFont8x8['R' * 8 + line] >> (7 - bit)) & 1;
      const int address = line * kWidth + bit;
      ASSERT_EQ(planes[address * 4 + 2], set ? 12 : 0) << line << "," << bit;
      ASSERT_EQ(planes[address * 4 + 0], 0x55) << "plane 0 is masked off";
    }
  }
}

TEST_F(TeletypeTest, TextModesWriteTheCharacterInTheCellsAttribute) {
  vpc::bios::SetCursorPosition(0, 78, 24);
  // BIOS positions count from 0 but CharAt from 1: these cells are columns 79 and 80 of row 25,
  // and are looked for in row 24 after the scroll.
  pc_->vga().text_memory()[(24 * 80 + 78) * 2 + 1] = 0x1E;
  pc_->vga().text_memory()[(24 * 80 + 79) * 2 + 1] = 0x1E;
  // Marks the top two rows, so that the U in the first row afterwards proves a scroll of exactly
  // one row.
  pc_->vga().text_memory()[0] = 'T';
  pc_->vga().text_memory()[80 * 2] = 'U';
  Type("ok!", 3);
  EXPECT_EQ(CharAt(79, 24), 'o');
  EXPECT_EQ(AttrAt(79, 24), 0x1E) << "the colour argument is not for text modes";
  EXPECT_EQ(CharAt(80, 24), 'k');
  EXPECT_EQ(CharAt(1, 25), '!') << "wrapped to a new last row";
  EXPECT_EQ(CharAt(1, 1), 'U') << "scrolled up a row";
  EXPECT_EQ(Cursor(), std::make_pair(1, 24));
}

}  // namespace
