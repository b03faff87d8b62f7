#include "tests/vpc/vga_fixture.h"

using VgaDacTest = VgaTest;

TEST_F(VgaDacTest, AFullPaletteReadsBackAsWrittenInSixBits) {
  vpc::Out8(0x3C8, 0);
  for (int i = 0; i < 768; ++i) vpc::Out8(0x3C9, static_cast<uint8_t>(i * 7));
  vpc::Out8(0x3C7, 0);
  for (int i = 0; i < 768; ++i) {
    ASSERT_EQ(vpc::In8(0x3C9), (i * 7) & 0x3F) << i;
  }
  // 255 shows as 63, 64 as 0.
  vpc::Out8(0x3C8, 5);
  for (uint8_t v : {255, 64, 100}) vpc::Out8(0x3C9, v);
  vpc::Out8(0x3C7, 5);
  EXPECT_EQ(vpc::In8(0x3C9), 63);
  EXPECT_EQ(vpc::In8(0x3C9), 0);
  EXPECT_EQ(vpc::In8(0x3C9), 36);
}

TEST_F(VgaDacTest, BothIndicesStepAfterEachTripleAndWrapRound) {
  // A write index set mid-way through a triple drops what was latched.
  vpc::Out8(0x3C8, 10);
  vpc::Out8(0x3C9, 1);
  vpc::Out8(0x3C9, 2);
  vpc::Out8(0x3C8, 10);
  EXPECT_EQ(pc_->vga().dac()[30], 0) << "a partial triple is not stored";
  for (uint8_t v : {11, 12, 13, 21, 22, 23}) vpc::Out8(0x3C9, v);
  EXPECT_EQ(vpc::In8(0x3C8), 12) << "write index after two entries";
  // Entry 255 is followed by entry 0.
  vpc::Out8(0x3C8, 255);
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) vpc::Out8(0x3C9, v);

  // The read index runs on its own, also across 255 to 0.
  vpc::Out8(0x3C7, 255);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(vpc::In8(0x3C9));
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  vpc::Out8(0x3C7, 10);
  vpc::In8(0x3C9);
  vpc::Out8(0x3C7, 11);  // restarts at red
  EXPECT_EQ(vpc::In8(0x3C9), 21);
  EXPECT_EQ(vpc::In8(0x3C7) & 0x03, 0x03) << "state: reading";
  vpc::Out8(0x3C8, 0);
  EXPECT_EQ(vpc::In8(0x3C7) & 0x03, 0x00) << "state: writing";
}

TEST_F(VgaDacTest, TheBiosPalettesAreThoseOfTheVga) {
  vpc::bios::SetVideoMode(0x13);
  // CGA colours, the grey ramp, the first ring of hues, black at the end.
  EXPECT_EQ(DacColour(0), Rgb(0, 0, 0));
  EXPECT_EQ(DacColour(6), Rgb(42, 21, 0));
  EXPECT_EQ(DacColour(15), Rgb(63, 63, 63));
  EXPECT_EQ(DacColour(16), Rgb(0, 0, 0));
  EXPECT_EQ(DacColour(31), Rgb(63, 63, 63));
  EXPECT_EQ(DacColour(32), Rgb(0, 0, 63));
  EXPECT_EQ(DacColour(40), Rgb(63, 0, 0));
  EXPECT_EQ(DacColour(255), Rgb(0, 0, 0));
  vpc::bios::SetVideoMode(0x03);
  EXPECT_EQ(DacColour(0x14), Rgb(42, 21, 0)) << "text brown is entry 14h";
}
