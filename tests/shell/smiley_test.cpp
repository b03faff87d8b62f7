/*
 * Runs the smiley animation once on the virtual PC, then judges it from the recorded screens. Each
 * of the seventeen frames is looked up by virtual time, once just before its successor is due and
 * once from its own start, and the final cursor is read from the live machine.
 */
#include "shell/smiley.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/shell/shell_fixture.h"
#include "rtl/console.h"

namespace {

class SmileyTest : public ShellTest {};

TEST_F(SmileyTest, SeventeenFramesAtColumn30Row11In9200Ms) {
  struct Frame {
    const char* text;
    double at_ms;  // from the start
  };
  const Frame frames[] = {
      {":-)", 0},        {";-D L", 1000},   {":-! LA", 1300},  {":-( LAM", 1600},
      {">-( LAME", 1900}, {":-D LAME", 2900}, {":-O LAME", 3200}, {":-()LAME", 3500},
      {":-(L)AME", 3800}, {":-(A)ME", 4100},  {":-(E)", 4400},    {":-()", 4700},
      {":-/", 5000},      {":-I", 5300},      {":-p", 5600},      {":-d", 5900},
      {":-)", 6200},
  };
  // Text and a colour left from before: the animation must clear the first and draw in the second.
  rtl::console::SetTextAttr(0x1E);
  rtl::console::Write("earlier text");
  const double start = NowMs();
  smiley::ShowSmileyFace();
  EXPECT_NEAR(NowMs() - start, 9200, 1);

  // Each frame as the screen showed it, just before the next one.
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(frames[i].text);
    const double shown_until = i + 1 < std::size(frames) ? frames[i + 1].at_ms : 9200;
    const TextScreen& s = ScreenAt(start + shown_until - 1);
    const std::string text = frames[i].text;
    // Nothing of an earlier frame survives next to it.
    EXPECT_EQ(s.Text(30, 11, 8), text + std::string(8 - text.size(), ' '));
    EXPECT_TRUE(s.AttrIs(30, 11, 8, 0x1E));
    for (int row = 1; row <= 25; ++row) {
      if (row == 11) continue;
      EXPECT_EQ(s.Row(row), "") << row;
    }
    EXPECT_EQ(s.Row(11), std::string(29, ' ') + text);
    // The search begins 1 ms before the frame is due, since the last ":-)" at 6200 has the text of
    // the first at 0 and would otherwise find that one.
    const TextScreen* first = FirstScreen(
        [&](const TextScreen& t) { return t.Text(30, 11, 8) == s.Text(30, 11, 8); },
        start + frames[i].at_ms - 1);
    ASSERT_NE(first, nullptr);
    EXPECT_LT(first->Ms() - start - frames[i].at_ms, kFrameMs);
  }
  const TextScreen s = TextScreenNow();
  EXPECT_TRUE(s.cursor_hidden);
  EXPECT_EQ(s.cursor_row, 12);
  EXPECT_EQ(s.cursor_column, 1);
}

}  // namespace
