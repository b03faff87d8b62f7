/*
 * Checks the text console routines on a simulated PC, reading results back from text memory, BIOS
 * state and CRTC registers as well as from the console. Console coordinates count from 1, column
 * first, while BIOS positions and memory offsets count from 0. Tests that need another video mode
 * call Boot again before they use the console.
 */
#include <algorithm>

#include "tests/vpc/machine_fixture.h"
#include "rtl/console.h"

namespace console = rtl::console;

using ConsoleTest = MachineTest;

TEST_F(ConsoleTest, WritesAtTheCursorInTheCurrentAttributeAndWrapsAfterColumn80) {
  console::TextColor(14);
  console::TextBackground(1);
  console::GotoXY(79, 3);
  console::Write("abc");
  EXPECT_EQ(CharAt(79, 3), 'a');
  EXPECT_EQ(CharAt(80, 3), 'b');
  EXPECT_EQ(CharAt(1, 4), 'c');
  EXPECT_EQ(AttrAt(1, 4), 0x1E);
  EXPECT_EQ(console::WhereX(), 2);
  EXPECT_EQ(console::WhereY(), 4);
}

TEST_F(ConsoleTest, WritingTheLastCellOfRow25ScrollsTheWholeScreen) {
  console::GotoXY(1, 1);
  console::Write("top");
  console::GotoXY(1, 2);
  console::Write("second");
  console::TextBackground(4);
  console::GotoXY(80, 25);
  // Filling the last cell scrolls at once, not with the next character, so Z ends in row 24 and
  // the text of row 2 in row 1.
  console::Write("Z");
  EXPECT_EQ(RowText(1), "second");
  EXPECT_EQ(CharAt(80, 24), 'Z');
  // The new bottom row is blank in the current attribute.
  EXPECT_EQ(CharAt(1, 25), ' ');
  EXPECT_EQ(AttrAt(1, 25), 0x47);
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 25);
}

TEST_F(ConsoleTest, LineEndOnTheLastRowScrolls) {
  console::GotoXY(1, 1);
  console::Write("gone");
  console::GotoXY(1, 25);
  console::WriteLine("last");
  EXPECT_EQ(RowText(24), "last");
  EXPECT_EQ(RowText(1), "");
  EXPECT_EQ(console::WhereY(), 25);
}

TEST_F(ConsoleTest, TextColourAndBackgroundRules) {
  struct Case {
    uint8_t before;
    int colour;
    bool background;
    uint8_t after;
  };
  // A text colour replaces the low four bits and sets bit 7 from 16 up: 130 is 0x82, so 0x27 keeps
  // its 0x20 and becomes 0xA2. A background puts its low three bits into bits 4 to 6: 9 counts as
  // 1, so 0x0E becomes 0x1E.
  const Case cases[] = {
      {0x07, 130, false, 0x82},  // 130: green with blink
      {0x27, 130, false, 0xA2},  // the background stays
      {0x82, 15, false, 0x0F},   // below 16: blink off
      {0x07, 16, false, 0x80},   // 16: black, blinking
      {0x07, 31, false, 0x8F},
      {0x8E, 2, true, 0xAE},     // background keeps colour and blink
      {0x0E, 9, true, 0x1E},     // backgrounds are 0-7
  };
  for (const Case& c : cases) {
    console::SetTextAttr(c.before);
    if (c.background) {
      console::TextBackground(c.colour);
    } else {
      console::TextColor(c.colour);
    }
    EXPECT_EQ(console::TextAttr(), c.after)
        << "before " << int(c.before) << " colour " << c.colour;
  }
}

TEST_F(ConsoleTest, StartupTakesTheAttributeUnderTheCursorWithoutBlink) {
  // Row 4, column 9 is cell 329, whose attribute is the odd byte 659; 0x9E less the blink bit 0x80
  // is 0x1E.
  pc_->vga().text_memory()[(4 * 80 + 9) * 2 + 1] = 0x9E;
  vpc::bios::SetCursorPosition(0, 9, 4);
  console::Startup();
  EXPECT_EQ(console::TextAttr(), 0x1E);
}

TEST_F(ConsoleTest, StartupFromAGraphicsModeSwitchesToMode3) {
  Boot(vpc::Settings{}, 0x13);
  console::Startup();
  EXPECT_EQ(vpc::bios::GetVideoMode().mode, 3);
  EXPECT_TRUE(pc_->vga().IsTextMode());
  EXPECT_EQ(console::TextAttr(), 0x07);
}

TEST_F(ConsoleTest, FiftyRowScreenScrollsOnlyPastRow50) {
  Boot(vpc::Settings{}, 3, true);
  console::Startup();
  EXPECT_EQ(console::ScreenRows(), 50);
  console::GotoXY(1, 1);
  console::Write("first");
  console::GotoXY(1, 25);
  // On a 25-row screen this line end would scroll; here it only moves the cursor to row 26, so the
  // first row survives.
  console::WriteLine("middle");
  EXPECT_EQ(RowText(1), "first");
  EXPECT_EQ(console::WhereY(), 26);
  console::GotoXY(1, 50);
  console::WriteLine("end");
  EXPECT_EQ(RowText(1), "");
  EXPECT_EQ(RowText(49), "end");
}

TEST_F(ConsoleTest, ClrScrFillsWithTheAttributeAndHomesTheCursor) {
  console::TextBackground(2);
  console::GotoXY(40, 12);
  console::ClrScr();
  EXPECT_EQ(AttrAt(80, 25), 0x27);
  EXPECT_EQ(AttrAt(1, 1), 0x27);
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 1);
}

TEST_F(ConsoleTest, DelayTakesExactlyItsVirtualTime) {
  const uint64_t before = pc_->now();
  console::Delay(2500);
  EXPECT_EQ(pc_->now() - before, 2500 * vpc::kNsPerMs);
}

TEST_F(ConsoleTest, ReadKeyGivesZeroThenTheScanCodeOfAnExtendedKey) {
  // A zero character marks an extended key, which takes two reads; its scan code 0x48 must come
  // before the queued 'a'.
  pc_->keyboard().Push({0x48, 0});
  pc_->keyboard().Push({0x1E, 'a'});
  ASSERT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadKey(), 0);
  EXPECT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadKey(), 0x48);
  EXPECT_EQ(console::ReadKey(), 'a');
  EXPECT_FALSE(console::KeyPressed());
}

TEST_F(ConsoleTest, CellsStayWholeWhateverPageStartTheBiosHolds) {
  // An odd page start (as a damaged machine state may bring) still puts each
  // character and its attribute into one cell; the last cell of text memory
  // wraps to the first.
  struct Case {
    uint16_t page_start;
    int column, row;
    uint32_t offset;  // of the character in text memory
  };
  // The odd bit is dropped and offsets wrap at 0x8000: 0x7FFF puts column 1 at 0x7FFE, and column
  // 2, two bytes on, at 0.
  const Case cases[] = {
      {1, 1, 1, 0},
      {0x7FFF, 1, 1, 0x7FFE},
      {0x7FFF, 2, 1, 0},
      {0xFFFF, 1, 1, 0x7FFE},
  };
  for (const Case& c : cases) {
    pc_->bios_data()[vpc::bios::kDataPageStart] = c.page_start & 0xFF;
    pc_->bios_data()[vpc::bios::kDataPageStart + 1] = c.page_start >> 8;
    console::SetTextAttr(0x1E);
    console::GotoXY(c.column, c.row);
    console::Write("Q");
    const uint8_t* text = pc_->vga().text_memory();
    EXPECT_EQ(text[c.offset], 'Q') << c.page_start;
    EXPECT_EQ(text[c.offset + 1], 0x1E) << c.page_start;
    // Cleared so that a Q left by one case cannot satisfy a later one with the same offset, as the
    // first and third have.
    std::fill(pc_->vga().text_memory(), pc_->vga().text_memory() + vpc::Vga::kTextBytes, 0);
  }
}

TEST_F(ConsoleTest, TheHardwareCursorFollowsInColourAndMonochromeText) {
  // The BIOS programs the CRTC where the mode put it: 3D4h in colour,
  // 3B4h in monochrome.
  for (const uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
    Boot(vpc::Settings{}, mode);
    console::GotoXY(11, 6);
    const auto& vga = pc_->vga();
    // Registers 0Eh and 0Fh hold the high and low bytes of the cursor's cell: 410 is 0x019A, so
    // 0x01 and 0x9A.
    EXPECT_EQ(vga.crtc(0x0E) << 8 | vga.crtc(0x0F), 5 * 80 + 10) << int(mode);
    const uint16_t shape = vpc::bios::GetCursor(0).shape;
    // Bit 5 of the shape's high byte hides a VGA cursor; it must reach register 0Ah and go again
    // when the old shape returns.
    vpc::bios::SetCursorShape(static_cast<uint16_t>(shape | 0x2000));
    EXPECT_NE(vga.crtc(0x0A) & 0x20, 0) << int(mode);
    vpc::bios::SetCursorShape(shape);
    EXPECT_EQ(vga.crtc(0x0A) & 0x20, 0) << int(mode);
  }
}
