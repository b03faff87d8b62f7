/*
 * Checks the keyboard and text screen helpers on a virtual PC: flushing typed keys, waiting for a
 * key with a time limit, clearing the text screen, and hiding the cursor. The timing tests boot a
 * machine with a chosen clock time and keys scheduled in virtual time, then measure how far that
 * time moved. The screen tests look directly at text memory, the CRTC registers and the BIOS
 * cursor state.
 */
#include "screenlib/keyboard.h"

#include <gtest/gtest.h>

#include "tests/screenlib/screen_fixture.h"
#include "vpc/bios.h"
#include "vpc/dos.h"

namespace {

class KeyboardTest : public ScreenTest {
 protected:
  // A machine whose clock starts at hh:mm:ss.cc, with keys typed at the
  // given virtual seconds.
  void BootAt(int hour, int minute, int second, int hundredths,
              std::vector<double> key_seconds = {}) {
    vpc::Settings s;
    s.clock = vpc::TimeOfDay{hour, minute, second, hundredths};
    for (double t : key_seconds) {
      s.keys.push_back({static_cast<uint64_t>(t * 1e9), vpc::host::KeyStroke{0x1E, 'a'}});
    }
    Boot(s);
  }
  double Seconds(uint64_t ns) { return static_cast<double>(ns) / 1e9; }
};

TEST_F(KeyboardTest, FlushDropsExtendedKeysWhole) {
  pc_->keyboard().Push({0x48, 0});  // Up: 0, then its scan code
  pc_->keyboard().Push({0x1E, 'a'});
  pc_->keyboard().Push({0x3B, 0});  // F1
  EXPECT_TRUE(keyboard::KeyWaiting());
  keyboard::FlushKeys();
  EXPECT_FALSE(keyboard::KeyWaiting());
  EXPECT_EQ(vpc::dos::InputStatus(), 0);
  // Half an extended key already read: its scan code goes too.
  pc_->keyboard().Push({0x50, 0});
  // An extended key is read in two calls, 0 first and the scan code next. After this read only the
  // scan code is pending, and a flush that left it would pass it on as an ordinary character.
  EXPECT_EQ(vpc::dos::ReadCharNoEcho(), 0);
  keyboard::FlushKeys();
  EXPECT_FALSE(keyboard::KeyWaiting());
}

TEST_F(KeyboardTest, TimedWaitCountsWholeSecondsOfTheClock) {
  struct Case {
    const char* name;
    int hour, minute, second, hundredths;
    uint16_t limit;
    std::vector<double> keys;
    double lasts;  // virtual seconds
  };
  // The wait ends when the clock's second has changed limit + 1 times, so it lasts between limit
  // and limit + 1 seconds. From .99 with a limit of 1 the changes come after 0.01 and 1.01
  // seconds; from .00 they come after 1 and 2. A limit of 0 waits for a key however long it takes.
  const Case cases[] = {
      {"at .99", 12, 0, 0, 99, 1, {}, 1.01},
      {"at .00", 12, 0, 0, 0, 1, {}, 2.0},
      {"five at .50", 12, 0, 0, 50, 5, {}, 5.5},
      {"a key first", 12, 0, 0, 0, 3, {0.75}, 0.75},
      {"no limit", 12, 0, 0, 0, 0, {42.0}, 42.0},
      // The clock restarts at midnight; the day is carried over.
      {"across midnight", 23, 59, 59, 50, 1, {}, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BootAt(c.hour, c.minute, c.second, c.hundredths, c.keys);
    const uint64_t begin = pc_->now();
    keyboard::WaitKeyTimed(c.limit);
    EXPECT_NEAR(Seconds(pc_->now() - begin), c.lasts, 0.001);
    EXPECT_FALSE(keyboard::KeyWaiting());
  }
}

TEST_F(KeyboardTest, ClearTextScreenOnTwentyFiveAndFiftyRows) {
  for (const bool rows50 : {false, true}) {
    SCOPED_TRACE(rows50 ? "50 rows" : "25 rows");
    Boot(vpc::Settings{}, 3, rows50);
    uint8_t* text = pc_->vga().text_memory();
    // These 8000 cells are more than either screen holds (80 x 50 = 4000), so clearing too far
    // shows up in the count below.
    for (int i = 0; i < 16000; i += 2) {
      text[i] = 'X';
      text[i + 1] = 0x1F;
    }
    const auto cursor = vpc::bios::GetCursor(0);
    keyboard::ClearTextScreen();
    int cleared = 0;
    for (int i = 0; i < 16000; i += 2) cleared += text[i] == ' ' && text[i + 1] == 0x07;
    EXPECT_EQ(cleared, rows50 ? 4000 : 2000);
    EXPECT_EQ(text[(rows50 ? 4000 : 2000) * 2], 'X');
    EXPECT_EQ(vpc::bios::GetCursor(0).column, cursor.column);
    EXPECT_EQ(vpc::bios::GetCursor(0).row, cursor.row);
  }
}

TEST_F(KeyboardTest, CursorOffAndOnAgain) {
  const uint16_t shape = vpc::bios::GetCursor(0).shape;
  keyboard::CursorOff();
  // Bit 5 of CRTC register 0Ah turns the cursor off without changing its shape.
  EXPECT_NE(pc_->vga().crtc(0x0A) & 0x20, 0);
  keyboard::CursorOn();
  EXPECT_EQ(pc_->vga().crtc(0x0A) & 0x20, 0);
  EXPECT_EQ(vpc::bios::GetCursor(0).shape, shape);
}

TEST_F(KeyboardTest, TextSegmentOfTheStartupMode) {
  for (const uint8_t mode : {3, 7}) {
    Boot(vpc::Settings{}, mode);
    EXPECT_EQ(keyboard::TextSegment, mode == 7 ? 0xB000 : 0xB800);
  }
}

}  // namespace
