/*
 * Checks the unchained 256-colour modes: setting them from a table, moving the visible window over
 * a larger logical screen, and copying bitmaps into the four planes. The tests set a mode first,
 * then read the VGA's registers and plane memory directly or render a frame to see what is
 * displayed. In these modes pixel x of a row lies in plane x % 4 at byte x / 4, and most of the
 * expected numbers follow from that.
 */
#include "screenlib/tweak.h"

#include <gtest/gtest.h>

#include <vector>

#include "screenlib/palette.h"
#include "tests/screenlib/screen_fixture.h"
#include "vpc/pc.h"
#include "rtl/runtime.h"

namespace {

class TweakTest : public ScreenTest {
 protected:
  // Plane memory is interleaved, with the four planes' bytes for one address side by side.
  uint8_t Plane(int p, uint32_t offset) { return pc_->vga().planes()[offset * 4 + p]; }
  uint16_t StartAddress() {
    return static_cast<uint16_t>(pc_->vga().crtc(0x0C) << 8 | pc_->vga().crtc(0x0D));
  }
  vpc::host::Frame Shown() {
    vpc::host::Frame frame;
    vpc::host::TextSnapshot text;
    pc_->RenderNow(&frame, &text);
    return frame;
  }
};

TEST_F(TweakTest, AModeNumberOutOfTheTableChangesNothing) {
  palette::SetMode13h();
  video::VgaScreen()[1234] = 77;
  const uint8_t chain = pc_->vga().sequencer(4);
  // The table has entries 0 to 15, so 16 is the first number past it.
  tweak::SetTweakedMode(16, 320);
  EXPECT_EQ(video::VgaScreen()[1234], 77);
  EXPECT_EQ(pc_->vga().sequencer(4), chain);
  EXPECT_EQ(pc_->vga().crtc(0x13), 0x28);
}

TEST_F(TweakTest, ChainedAndUnchainedEntryFifteen) {
  struct Case {
    uint8_t mode;
    bool chained;
  };
  // 255 selects entry 15 as well, but leaves the chain-4 bit of sequencer register 4 set.
  for (const Case c : {Case{255, true}, Case{15, false}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    tweak::SetTweakedMode(c.mode, 256);
    EXPECT_EQ((pc_->vga().sequencer(4) & 0x08) != 0, c.chained);
    EXPECT_EQ(pc_->vga().crtc(0x14), 0x40);  // doubleword addressing
    EXPECT_EQ(pc_->vga().crtc(0x13), 256 >> 3);
    EXPECT_EQ(tweak::ModeHeight, 256);
    EXPECT_EQ(Shown().width, 256);
  }
}

TEST_F(TweakTest, EveryEntryIsProgrammedAsTabled) {
  for (uint8_t m = 0; m < 16; ++m) {
    SCOPED_TRACE(static_cast<int>(m));
    const tweak::TweakedMode& e = tweak::TweakedModeTable[m];
    tweak::SetTweakedMode(m, e.width);
    // Each table word has the CRTC register's index in its low byte and the value in its high
    // byte.
    for (uint16_t i = 0; i < e.count; ++i) {
      EXPECT_EQ(pc_->vga().crtc(e.registers[i] & 0xFF), e.registers[i] >> 8);
    }
    if (e.misc != 0) {
      EXPECT_EQ(pc_->vga().misc_output(), e.misc);
    }
    EXPECT_EQ(pc_->vga().sequencer(4) & 0x08, 0);     // unchained
    EXPECT_EQ(pc_->vga().sequencer(2) & 0x0F, 0x0F);  // all planes
    EXPECT_NE(pc_->vga().attribute(0x10) & 0x20, 0);  // panning mode
    EXPECT_EQ(tweak::ModeHeight, e.height);
  }
}

TEST_F(TweakTest, SecondPageOfModeZero) {
  tweak::SetTweakedMode(0, 320);
  EXPECT_EQ(pc_->vga().crtc(0x13) * 2, 80);  // bytes a row in each plane
  vpc::Out16(0x3C4, 0x0102);                 // plane 0
  // Page two starts after 200 rows of 80 bytes, at 16000.
  vpc::PlanarWrite(16000, 9);                // pixel (0, 0) of page two
  tweak::SetStartAddress(16000);
  EXPECT_EQ(StartAddress(), 16000);
  palette::SetDacColor(9, 63, 0, 0);
  // The VGA takes over a new start address at the retrace, so the frame is rendered after one.
  video::WaitRetrace();
  EXPECT_EQ(Shown().pixels[0], 0xFF0000u);
}

TEST_F(TweakTest, ViewOfAWideLogicalScreen) {
  tweak::SetTweakedMode(0, 640);
  EXPECT_EQ(pc_->vga().crtc(0x13) * 2, 160);
  struct Case {
    uint16_t x, y, start;
    uint8_t pan;
  };
  // The start is y * 160 + x / 4 and the pan value is twice x % 4. For x = 7, y = 3 that is 480 +
  // 1 = 481 and 2 * 3 = 6.
  for (const Case c : {Case{0, 200, 32000, 0}, Case{1, 0, 0, 2}, Case{7, 3, 481, 6}}) {
    video::WaitRetrace();  // as callers do; it also resets the attribute flip-flop
    tweak::SetView(c.x, c.y);
    EXPECT_EQ(StartAddress(), c.start);
    EXPECT_EQ(pc_->vga().attribute(0x13), c.pan);
    EXPECT_EQ(Shown().mode_name.find("blank"), std::string::npos);  // display back on
  }
}

TEST_F(TweakTest, PlanarBitmapFillsTheLeftHalfOfEachRow) {
  tweak::SetTweakedMode(0, 640);
  for (uint32_t a = 0; a < 65536; ++a) {
    for (int p = 0; p < 4; ++p) pc_->vga().planes()[a * 4 + p] = 0xEE;
  }
  std::vector<uint8_t> bitmap(64000);
  for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<uint8_t>(i * 13 % 251);
  const uint32_t free_before = rtl::MaxAvail();
  tweak::PutPlanarBitmap(0, 200, bitmap.data(), 320, 200);
  EXPECT_EQ(rtl::MaxAvail(), free_before);
  for (int r = 0; r < 200; r += 9) {
    for (int p = 0; p < 4; ++p) {
      for (int i = 0; i < 160; ++i) {
        // A logical row of 640 pixels takes 160 bytes in each plane and the 320-pixel bitmap only
        // the first 80, so the other 80 must keep their filling.
        const uint32_t offset = 160 * (200 + r) + i;
        const uint8_t want = i < 80 ? bitmap[320 * r + 4 * i + p] : 0xEE;
        ASSERT_EQ(Plane(p, offset), want) << "row " << r << " plane " << p << " byte " << i;
      }
    }
  }
  EXPECT_EQ(Plane(0, 160 * 199 + 79), 0xEE);
}

TEST_F(TweakTest, FourPixelsGoToFourPlanes) {
  tweak::SetTweakedMode(0, 320);
  const uint8_t bitmap[] = {1, 2, 3, 4};
  tweak::PutPlanarBitmap(0, 0, bitmap, 4, 1);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Plane(p, 0), p + 1);
  EXPECT_EQ(Plane(0, 1), 0);
}

TEST_F(TweakTest, NoRoomForThePlaneBufferDrawsNothing) {
  tweak::SetTweakedMode(0, 320);
  // Takes all but 100 bytes of the largest free block. The same call draws once this is freed,
  // which shows that only the lack of memory stopped it.
  uint8_t* hog = rtl::GetMem(rtl::MaxAvail() - 100);
  std::vector<uint8_t> bitmap(400, 5);
  tweak::PutPlanarBitmap(0, 0, bitmap.data(), 20, 20);
  EXPECT_EQ(Plane(0, 0), 0);
  rtl::FreeMem(hog);
  tweak::PutPlanarBitmap(0, 0, bitmap.data(), 20, 20);
  EXPECT_EQ(Plane(0, 0), 5);
}

}  // namespace
