/*
 * Saves the machine in a tweaked 320 × 240 mode, boots a fresh one and loads the saved state into
 * it, then expects the same picture, DAC colour and refresh rate.
 */
#include "tests/vpc/vga_fixture.h"
#include "vpc/machine_state.h"

using VgaStateTest = VgaTest;

TEST_F(VgaStateTest, TheNextProgramFindsTheCardAsThisOneLeftIt) {
  SetTweakedMode(1, 320);  // 320 × 240, unchained, misc and CRTC changed
  for (int x = 0; x < 320; ++x) PutPlanar(x, 240, static_cast<uint8_t>(x), 80);
  SetStartAddress(80);
  SetPanning(4);
  vpc::Out8(0x3C8, 7);
  for (uint8_t v : {1, 2, 3}) vpc::Out8(0x3C9, v);
  WaitRetrace();  // the DAC change shows from the top from now on
  const vpc::host::Frame before = Shot();
  vpc::StateWriter out;
  pc_->SaveState(out);

  Boot(vpc::Settings{});
  // A fresh boot has to look different, or the comparison after LoadState would pass with nothing
  // restored.
  ASSERT_NE(Shot().pixels, before.pixels);
  vpc::StateReader in(out.data());
  ASSERT_TRUE(pc_->LoadState(in));
  const vpc::host::Frame after = Shot();
  EXPECT_EQ(after.width, 320);
  EXPECT_EQ(after.height, 240);
  EXPECT_EQ(after.pixels, before.pixels);
  EXPECT_EQ(DacColour(7), Rgb(1, 2, 3));
  EXPECT_NEAR(1e9 / pc_->vga().Timing().frame_ns, 59.71, 0.01);
}
