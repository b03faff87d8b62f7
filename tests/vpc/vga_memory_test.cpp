/*
 * Writes bytes to the emulated card through its planar write path or the mode 13h window, then
 * checks them in plane memory, by read-back or in a rendered frame. Sequencer registers set
 * beforehand decide which planes take a byte and at what address. The last test measures instead
 * how far the machine's clock advances for such traffic.
 */
#include "tests/vpc/vga_fixture.h"

using VgaMemoryTest = VgaTest;

TEST_F(VgaMemoryTest, FourPixelsWrittenPlaneByPlaneLandInPlanesZeroToThree) {
  SetTweakedMode(0, 320);
  for (int x = 0; x < 4; ++x) PutPlanar(x, 0, static_cast<uint8_t>(x + 1), 80);
  const uint8_t* planes = pc_->vga().planes();
  for (int p = 0; p < 4; ++p) EXPECT_EQ(planes[p], p + 1) << p;  // address 0
  EXPECT_EQ(planes[4], 0) << "address 1 untouched";
  // Read back plane by plane through the read map.
  for (int p = 0; p < 4; ++p) {
    // The register index goes in the low byte and the plane in the high one: plane 2 is sent as
    // 0204h.
    vpc::Out16(0x3CE, static_cast<uint16_t>((p << 8) | 0x04));
    EXPECT_EQ(vpc::PlanarRead(0), p + 1) << p;
  }
  // With all planes enabled one write fills four pixels.
  vpc::Out16(0x3C4, 0x0F02);
  // The mask is opened again first because the last PutPlanar left only plane 3 writable.
  vpc::PlanarWrite(1, 9);
  const vpc::host::Frame f = Shot();
  for (int x = 4; x < 8; ++x) EXPECT_EQ(At(f, x, 0), DacColour(9)) << x;
  EXPECT_EQ(At(f, 2, 0), DacColour(3));
}

TEST_F(VgaMemoryTest, MemoryModeDecidesWhereACpuByteGoes) {
  struct Case {
    uint8_t memory_mode;
    uint16_t offset;
    int plane;
    int address;
  };
  // In chain-4, 1235h & 3 gives plane 1 and 1235h >> 2 gives address 48Dh; odd/even clears bit 0
  // instead, giving 1234h.
  const Case cases[] = {
      {0x0E, 0x1235, 1, 0x48D},  // chain-4: low bits pick the plane
      {0x06, 0x1235, -1, 0x1235},  // sequential: every enabled plane
      {0x02, 0x1235, 1, 0x1234},   // odd/even: odd byte to plane 1 (and 3)
      {0x02, 0x1234, 0, 0x1234},
  };
  for (const Case& c : cases) {
    // The last case needs memory cleared here: the one before leaves 5Ah in planes 1 and 3 of the
    // same address, where it expects 0.
    vpc::bios::SetVideoMode(0x13);
    vpc::Out16(0x3C4, static_cast<uint16_t>((c.memory_mode << 8) | 0x04));
    vpc::Out16(0x3C4, 0x0F02);
    vpc::PlanarWrite(c.offset, 0x5A);
    // The four planes are interleaved, so an address covers four consecutive bytes.
    const uint8_t* cell = &pc_->vga().planes()[c.address * 4];
    for (int p = 0; p < 4; ++p) {
      const bool hit = c.plane < 0 || p == c.plane ||
                       (c.memory_mode == 0x02 && p == c.plane + 2);
      EXPECT_EQ(cell[p], hit ? 0x5A : 0) << int(c.memory_mode) << " plane " << p;
    }
  }
}

TEST_F(VgaMemoryTest, InChain4TheWindowIsThePictureByteForByte) {
  vpc::bios::SetVideoMode(0x13);
  uint8_t* screen = vpc::GraphicsWindow();
  for (int i = 0; i < 64000; ++i) screen[i] = static_cast<uint8_t>(i * 13 / 7);
  // The fill left 1607 * 13 / 7 = 2984, or 168 as a byte, here, so reading 200 proves the write
  // arrived.
  vpc::PlanarWrite(320 * 5 + 7, 200);  // the port path agrees with the pointer
  EXPECT_EQ(screen[320 * 5 + 7], 200);
  const vpc::host::Frame f = Shot();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  EXPECT_EQ(f.mode_name, "13h");
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(At(f, x, y), DacColour(screen[320 * y + x])) << x << "," << y;
    }
  }
}

TEST_F(VgaMemoryTest, VideoMemoryTrafficCostsWhatTheProfileSays) {
  struct Case {
    const char* profile;
    uint64_t min_ns, max_ns;
  };
  // A 64000-byte copy: a few milliseconds on a mid-1990s PC, nothing on `fast`.
  for (const Case& c : {Case{"486", 3000000, 6000000}, Case{"pentium", 1500000, 3000000},
                        Case{"fast", 0, 0}}) {
    vpc::Settings settings;
    ASSERT_TRUE(vpc::FindMachineProfile(c.profile, &settings.profile));
    Boot(settings, 0x13);
    const uint64_t before = pc_->now();
    vpc::ChargeVideoBytes(64000);
    const uint64_t copy = pc_->now() - before;
    EXPECT_GE(copy, c.min_ns) << c.profile;
    EXPECT_LE(copy, c.max_ns) << c.profile;
    const uint64_t planar_before = pc_->now();
    for (int i = 0; i < 1000; ++i) vpc::PlanarWrite(static_cast<uint16_t>(i), 1);
    // 1000 bytes are a 64th of 64000, so single writes must cost the bulk rate exactly, with the
    // division rounding down.
    EXPECT_EQ(pc_->now() - planar_before, copy / 64) << c.profile;
  }
  EXPECT_EQ(vpc::DefaultMachineProfile().name, "486");
}
