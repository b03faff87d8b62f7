#include "tests/vpc/vga_fixture.h"

using VgaModesTest = VgaTest;

TEST_F(VgaModesTest, EachTableModeShowsItsWidthAndHeight) {
  for (size_t m = 0; m < TweakedModes().size(); ++m) {
    const TweakedMode& mode = TweakedModes()[m];
    SetTweakedMode(static_cast<int>(m), static_cast<uint16_t>(mode.width));
    // Pixel (x, y) in plane x mod 4 at byte width / 4 × y + x / 4: the
    // corners and a pixel just beyond each edge tell the size.
    PutPlanar(0, 0, 1, mode.width / 4);
    PutPlanar(mode.width - 1, mode.height - 1, 2, mode.width / 4);
    const vpc::host::Frame f = Shot();
    ASSERT_EQ(f.width, mode.width) << "mode " << m;
    ASSERT_EQ(f.height, mode.height) << "mode " << m;
    EXPECT_EQ(At(f, 0, 0), DacColour(1)) << "mode " << m;
    EXPECT_EQ(At(f, mode.width - 1, mode.height - 1), DacColour(2)) << "mode " << m;
    EXPECT_EQ(At(f, mode.width - 2, mode.height - 1), DacColour(0)) << "mode " << m;
    EXPECT_EQ(f.mode_name, "planar" + std::to_string(mode.width) + "x" +
                               std::to_string(mode.height));
  }
}

TEST_F(VgaModesTest, TheChainedTableModeIsOneLinear256By256Page) {
  SetTweakedMode(15, 256, /*chained=*/true);
  uint8_t* screen = vpc::GraphicsWindow();
  for (int i = 0; i < 65536; ++i) screen[i] = static_cast<uint8_t>(i / 256 + i % 256 * 3);
  const vpc::host::Frame f = Shot();
  ASSERT_EQ(f.width, 256);
  ASSERT_EQ(f.height, 256);
  EXPECT_EQ(f.mode_name, "chained256x256");
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      ASSERT_EQ(At(f, x, y), DacColour(screen[256 * y + x])) << x << "," << y;
    }
  }
}

TEST_F(VgaModesTest, TheStartAddressFlipsBetweenTwoPagesOfModeX) {
  SetTweakedMode(0, 320);
  vpc::Out16(0x3C4, 0x0F02);
  for (int i = 0; i < 16000; ++i) vpc::PlanarWrite(static_cast<uint16_t>(i), 1);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      PutPlanar(x, 200 + y, static_cast<uint8_t>(x + y), 80);
    }
  }
  SetStartAddress(16000);
  vpc::host::Frame f = Shot();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(At(f, x, y), DacColour(static_cast<uint8_t>(x + y))) << x << "," << y;
    }
  }
  SetStartAddress(0);
  f = Shot();
  EXPECT_EQ(At(f, 0, 0), DacColour(1));
  EXPECT_EQ(At(f, 319, 199), DacColour(1));
}

TEST_F(VgaModesTest, StartAddressAndPanningPlaceTheViewOnAWideScreen) {
  SetTweakedMode(0, 640);  // 160 bytes a row in each plane
  auto logical = [](int x, int y) { return static_cast<uint8_t>(x * 3 + y); };
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 328; ++x) PutPlanar(x, y, logical(x, y), 160);
  }
  struct View {
    int x, y;
  };
  for (const View v : {View{0, 200}, View{1, 0}, View{7, 13}}) {
    SetStartAddress(static_cast<uint16_t>(160 * v.y + v.x / 4));
    SetPanning(static_cast<uint8_t>((v.x & 3) * 2));
    const vpc::host::Frame f = Shot();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    for (int y = 0; y < 200; y += 7) {
      for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(At(f, x, y), DacColour(logical(v.x + x, v.y + y)))
            << "view " << v.x << "," << v.y << " pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(pc_->vga().attribute(0x13), 6);
}

TEST_F(VgaModesTest, WhileThePaletteIsOpenToTheCpuTheScreenShowsTheBorder) {
  vpc::bios::SetVideoMode(0x13);
  vpc::GraphicsWindow()[0] = 15;
  vpc::In8(0x3DA);
  vpc::Out8(0x3C0, 0x11);  // overscan, palette address source clear
  vpc::Out8(0x3C0, 4);
  vpc::host::Frame f = Shot();
  EXPECT_EQ(f.mode_name, "blank");
  EXPECT_EQ(At(f, 0, 0), DacColour(4));
  vpc::Out8(0x3C0, 0x20);
  f = Shot();
  EXPECT_EQ(At(f, 0, 0), DacColour(15));
  EXPECT_EQ(At(f, 1, 0), DacColour(0));
}

TEST_F(VgaModesTest, MaximumScanLine46hShowsEachRowOnSevenLines) {
  SetTweakedMode(0, 320);
  vpc::Out16(0x3C4, 0x0F02);
  for (int row = 0; row < 60; ++row) {
    for (int i = 0; i < 80; ++i) vpc::PlanarWrite(static_cast<uint16_t>(80 * row + i), static_cast<uint8_t>(row + 1));
  }
  vpc::Out16(0x3D4, 0x4609);
  const vpc::host::Frame f = Shot();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 400);  // 57 whole rows and one line of a 58th
  for (int line = 0; line < 400; ++line) {
    ASSERT_EQ(At(f, 100, line), DacColour(static_cast<uint8_t>(line / 7 + 1))) << line;
  }
  EXPECT_EQ(At(f, 0, 399), DacColour(58));
}

TEST_F(VgaModesTest, BelowTheLineCompareLineTheScreenStartsAtAddressZero) {
  struct Case {
    uint8_t reg18, overflow_bit4, max_scan_bit6;
    int first_split_line;  // -1: no split on the 400 lines
    // Registers 0-7 write protected (bit 7 of 11h), the overflow register
    // written with every other bit set: only bit 4 may be taken.
    bool protect;
  };
  const Case cases[] = {
      {0xC7, 0, 0, 200, false},  // line compare 199
      {0x2F, 0, 0, 48, false},
      {0x2F, 1, 0, 304, false},  // bit 8 in the overflow register: 12Fh
      {0x90, 1, 0, -1, false},   // 190h = 400: past the last line
      {0x10, 0, 1, -1, false},   // bit 9 alone: 210h
      {0xFF, 1, 1, -1, false},   // 3FFh, as the BIOS leaves it
      {0x2F, 1, 0, 304, true},   // the display end and totals stay as they were
  };
  for (const Case& c : cases) {
    SetTweakedMode(5, 320);  // 400 rows, one scan line each
    vpc::Out16(0x3C4, 0x0F02);
    for (int i = 0; i < 80 * 500; ++i) {
      vpc::PlanarWrite(static_cast<uint16_t>(i), static_cast<uint8_t>(i / 80 % 250 + 1));
    }
    SetStartAddress(80 * 100);  // the top shows row 100
    SetPanning(2);
    vpc::Out16(0x3D4, static_cast<uint16_t>((c.reg18 << 8) | 0x18));
    SCOPED_TRACE(c.protect ? "protected" : "unprotected");
    if (c.protect) {
      vpc::Out16(0x3D4, static_cast<uint16_t>((pc_->vga().crtc(0x11) | 0x80) << 8 | 0x11));
    }
    const uint8_t ovf = c.protect ? 0xEF : pc_->vga().crtc(0x07);
    vpc::Out16(0x3D4, static_cast<uint16_t>(((ovf & ~0x10) | (c.overflow_bit4 << 4)) << 8 | 0x07));
    const uint8_t msl = pc_->vga().crtc(0x09);
    vpc::Out16(0x3D4, static_cast<uint16_t>(((msl & ~0x40) | (c.max_scan_bit6 << 6)) << 8 | 0x09));
    const vpc::host::Frame f = Shot();
    ASSERT_EQ(f.height, 400);
    for (int line = 0; line < 400; ++line) {
      const bool split = c.first_split_line >= 0 && line >= c.first_split_line;
      const int row = split ? line - c.first_split_line : 100 + line;
      ASSERT_EQ(At(f, 0, line), DacColour(static_cast<uint8_t>(row % 250 + 1)))
          << int(c.reg18) << " line " << line;
    }
    // The split part is not panned (pixel panning mode of the mode set):
    // pixel 0 shows pixel 0 of its row, plane 0; above, pixel 1.
    if (c.first_split_line < 0) continue;
    vpc::Out16(0x3C4, 0x0102);
    vpc::PlanarWrite(0, 251);  // row 0, pixel 0
    vpc::PlanarWrite(80 * 100, 252);  // row 100, pixel 0: panned away
    const vpc::host::Frame g = Shot();
    EXPECT_EQ(At(g, 0, c.first_split_line), DacColour(251));
    EXPECT_NE(At(g, 0, 0), DacColour(252));
  }
}
