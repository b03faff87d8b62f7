#include <cmath>

#include "tests/vpc/vga_fixture.h"
#include "vpc/pc.h"

using VgaTimingTest = VgaTest;

TEST_F(VgaTimingTest, StandardModesRefreshAt70Hz) {
  for (uint8_t mode : {uint8_t{3}, uint8_t{7}, uint8_t{0x13}}) {
    vpc::bios::SetVideoMode(mode);
    const vpc::VgaTiming& t = pc_->vga().Timing();
    EXPECT_EQ(t.lines_total, 449) << int(mode);
    EXPECT_EQ(t.lines_displayed, 400) << int(mode);
    EXPECT_NEAR(1e9 / t.frame_ns, 70.086, 0.002) << int(mode);
    EXPECT_NEAR(1e9 / t.line_ns, 31469, 2) << int(mode);
  }
}

TEST_F(VgaTimingTest, PollingTheStatusPortMeetsEveryRetraceOneFrameApart) {
  vpc::bios::SetVideoMode(0x13);
  auto wait_retrace = [] {
    while ((vpc::In8(0x3DA) & 0x08) == 0) {}
    while ((vpc::In8(0x3DA) & 0x08) != 0) {}
  };
  wait_retrace();
  const uint64_t first = pc_->now();
  const uint64_t frames_before = pc_->frame_number();
  for (int i = 0; i < 70; ++i) wait_retrace();
  const double per_frame = static_cast<double>(pc_->now() - first) / 70;
  EXPECT_NEAR(per_frame, 1e9 / 70.086, 1500);  // within a couple of port reads
  EXPECT_EQ(pc_->frame_number() - frames_before, 70u);
}

TEST_F(VgaTimingTest, ReadingTheStatusPortResetsTheAttributeFlipFlop) {
  vpc::In8(0x3DA);
  vpc::Out8(0x3C0, 0x31);  // index: overscan, with the palette on
  vpc::In8(0x3DA);
  vpc::Out8(0x3C0, 0x32);  // an index again, not data for 11h
  vpc::Out8(0x3C0, 0x05);
  EXPECT_EQ(pc_->vga().attribute(0x11), 0x00);
  EXPECT_EQ(pc_->vga().attribute(0x12), 0x05);
}

TEST_F(VgaTimingTest, TextModeShowsCharactersThroughAttributeAndDac) {
  uint8_t* text = vpc::TextMemory();
  text[0] = 0xDB;  // full block
  text[1] = 0x1E;  // yellow on blue
  vpc::host::Frame frame;
  vpc::host::TextSnapshot snapshot;
  pc_->RenderNow(&frame, &snapshot);
  ASSERT_EQ(frame.width, 720);
  ASSERT_EQ(frame.height, 400);
  EXPECT_EQ(frame.mode_name, "text80x25");
  EXPECT_EQ(snapshot.chars[0], 0xDB);
  // The block is yellow (63, 63, 21 widened to eight bits) and its ninth
  // column repeats the eighth, as for every code from C0h to DFh.
  EXPECT_EQ(frame.pixels[5 * 720 + 0], 0xFFFF55u);
  EXPECT_EQ(frame.pixels[5 * 720 + 8], 0xFFFF55u);
  // Next cell: blank in light grey on black.
  EXPECT_EQ(frame.pixels[5 * 720 + 9], 0x000000u);

  // Only the line graphics codes C0h..DFh carry their eighth column into
  // the ninth; every other code leaves the ninth in the background. In the
  // third cell, away from the cursor under the first.
  struct Case {
    uint8_t code;
    bool repeats;
  };
  for (const Case c : {Case{0xB1, false}, Case{0xB2, false}, Case{0xC0, true}, Case{0xC4, true},
                       Case{0xDB, true}, Case{0xDE, true}, Case{0xDF, true}}) {
    SCOPED_TRACE(static_cast<int>(c.code));
    text[4] = c.code;
    text[5] = 0x1E;
    pc_->RenderNow(&frame, &snapshot);
    int eighth_lit = 0;
    for (int line = 0; line < 16; ++line) {
      const uint32_t eighth = frame.pixels[line * 720 + 18 + 7];
      eighth_lit += eighth == 0xFFFF55u;
      EXPECT_EQ(frame.pixels[line * 720 + 18 + 8], c.repeats ? eighth : 0x0000AAu) << line;
    }
    EXPECT_GT(eighth_lit, 0);  // else the row would show nothing
  }
}

TEST_F(VgaTimingTest, TweakedModesRunAtTheRatesTheirClocksAndTotalsGive) {
  // 400-line modes at 70 Hz (the 360-wide ones a little faster on the
  // 28 MHz clock), 480-line modes at about 60 Hz, the others at what their
  // totals give.
  const double expected_hz[] = {70.086, 59.71, 70.40, 59.98, 50.30, 70.086, 59.71, 70.40,
                                59.98, 70.40, 86.47, 50.30, 70.086, 59.94, 59.71, 57.32};
  for (size_t m = 0; m < TweakedModes().size(); ++m) {
    SetTweakedMode(static_cast<int>(m), static_cast<uint16_t>(TweakedModes()[m].width));
    const vpc::VgaTiming& t = pc_->vga().Timing();
    EXPECT_NEAR(1e9 / t.frame_ns, expected_hz[m], 0.01) << "mode " << m;
    // Polling the status port meets the retrace at that rate.
    WaitRetrace();
    const uint64_t start = pc_->now();
    for (int i = 0; i < 10; ++i) WaitRetrace();
    EXPECT_NEAR((pc_->now() - start) / 10.0, t.frame_ns, 2000) << "mode " << m;
  }
}

// A headless program that would wait for ever is stopped after an hour of
// virtual time, and the message names what it waits for: a key, or a status
// port that the VGA does not answer in the current mode and that therefore
// never shows a retrace.
TEST_F(VgaTimingTest, AStuckHeadlessRunIsStoppedAndToldWhatItWaitsFor) {
  struct Case {
    const char* what;
    uint8_t mode;
    uint16_t port;  // 0: waits for a key instead
    const char* told;
  };
  for (const Case& c : {Case{"3DAh in monochrome text", 7, 0x3DA, "status port 3DAh"},
                        Case{"3BAh in colour text", 3, 0x3BA, "status port 3BAh"},
                        Case{"3BAh in mode 13h", 0x13, 0x3BA, "status port 3BAh"},
                        Case{"a key", 3, 0, "VPC_KEYS"}}) {
    Boot(vpc::Settings{});
    vpc::bios::SetVideoMode(c.mode);
    testing::internal::CaptureStderr();
    int exit_code = -1;
    try {
      if (c.port != 0) {
        while ((vpc::In8(c.port) & 0x08) != 0) {}
      } else {
        vpc::bios::ReadKey();
      }
    } catch (const vpc::ProgramEnd& end) {
      exit_code = end.exit_code;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit_code, vpc::kStuckExitCode) << c.what;
    EXPECT_GT(pc_->now(), 3600 * uint64_t{1000000000}) << c.what;
    EXPECT_NE(err.find(c.told), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find("an hour of virtual time"), std::string::npos) << c.what << ": " << err;
  }
}
