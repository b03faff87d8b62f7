/*
 * Follows a command-line option through its three stages: ShowHelp clears the screen and may end
 * the program, AnnounceOption shows that an option was recognised, and DispatchOption carries it
 * out. The stages share the global OptionParam, which the tests set in place of a real command
 * line, and the console's text attribute, which one stage hands to the next. The last test puts
 * them in sequence with the start-up checks and the fake crash.
 */
#include "shell/options_help.h"

#include <gtest/gtest.h>

#include <string>

#include "screenlib/fades.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "shell/init_screen.h"
#include "shell/pranks.h"
#include "tests/shell/shell_fixture.h"
#include "rtl/console.h"

namespace {

class OptionsTest : public ShellTest {};

TEST_F(OptionsTest, HelpListsTheOptionsInWhiteOnTheStartupBackgroundAndExits) {
  rtl::console::SetTextAttr(0x17);  // as the console found it at start-up
  // Away from the top left corner, so the help lands on row 1 only if clearing the screen also
  // homes the cursor.
  rtl::console::GotoXY(10, 20);
  options_help::OptionParam = "/?";
  EXPECT_EQ(EndOf(options_help::ShowHelp), 0);
  const TextScreen s = TextScreenNow();
  const char* lines[] = {"",
                         " THE QUIMBLEWORTIAN",
                         "Command-Line Options",
                         "--------------------",
                         "Syntax: QUIMBO.COM <option>",
                         "",
                         "options:",
                         "--------",
                         "",
                         "-NANXL   : Cheat Menu",
                         "-UNGSSZMB: Fool Part #1",
                         "-ZOMBRIX : Fool Part #2"};
  for (int row = 1; row <= 12; ++row) EXPECT_EQ(s.Row(row), lines[row - 1]) << row;
  for (int row = 13; row <= 25; ++row) EXPECT_EQ(s.Row(row), "") << row;
  // The background is kept and the text colour becomes 15: 0x17 turns into 0x1F.
  EXPECT_TRUE(s.AttrIs(1, 2, 19, 0x1F));
  EXPECT_TRUE(s.AttrIs(1, 12, 23, 0x1F));
  EXPECT_TRUE(s.AttrIs(30, 20, 51, 0x17));  // cleared in the start-up attribute
  EXPECT_EQ(s.cursor_row, 13);
  EXPECT_EQ(s.cursor_column, 1);
}

TEST_F(OptionsTest, AnythingButTheExactWordsIsNoOption) {
  // Near misses for an exact match: wrong case, a trailing blank, no dash, one character too many.
  // The empty string is a start without options.
  const char* not_options[] = {"",        "-?",     "/h",      "/?x",     "-nanxl", "-Nanxl",
                               "-ungsszmb", "-zombrix", "-NANXL ", "NANXL", "-ZOMBRIX2"};
  for (const char* option : not_options) {
    SCOPED_TRACE(option);
    Start();
    rtl::console::SetTextAttr(0x07);
    rtl::console::Write("left over");
    options_help::OptionParam = option;
    // Covers all three stages: without an option none of them may wait, so the total stays under a
    // millisecond.
    const double start = NowMs();
    EXPECT_EQ(EndOf(options_help::ShowHelp), -1);
    EXPECT_EQ(TextScreenNow().Row(1), "");  // always cleared
    // Set to a known value so that the check at the end shows that neither later stage changed the
    // colour.
    rtl::console::SetTextAttr(0x0F);
    EXPECT_EQ(EndOf(options_help::AnnounceOption), -1);
    EXPECT_EQ(EndOf(options_help::DispatchOption), -1);
    EXPECT_LT(NowMs() - start, 1);
    const TextScreen s = TextScreenNow();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.Row(row), "") << row;
    EXPECT_EQ(rtl::console::TextAttr(), 0x0F);
  }
}

TEST_F(OptionsTest, AnnouncementSquareAfterItsWaitThenTextTwoSecondsLater) {
  struct Case {
    const char* option;
    double wait_ms;
    const char* text;
  };
  const Case cases[] = {
      {"-ZOMBRIX", 1234, "Fool Secret Part Activated!!!"},
      {"-UNGSSZMB", 1000, "Fool Secret Part Activated!!!"},
      {"-NANXL", 1000, "Secret Cheat Menu Activated!!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Start();
    rtl::console::SetTextAttr(0x0F);  // as the memory check leaves it
    options_help::OptionParam = c.option;
    const double start = NowMs();
    ASSERT_EQ(EndOf(options_help::AnnounceOption), -1);
    // For -ZOMBRIX that is 1234 + 2000 = 3234 ms; the other two options take 3000.
    EXPECT_NEAR(NowMs() - start, c.wait_ms + 2000, 1);
    const TextScreen* square =
        FirstScreen([](const TextScreen& s) { return s.Char(5, 4) == 254; });
    ASSERT_NE(square, nullptr);
    EXPECT_GE(square->Ms() - start, c.wait_ms);
    EXPECT_LT(square->Ms() - start, c.wait_ms + kFrameMs);
    // The square stands alone at first; the text joins it on the same row two seconds later.
    EXPECT_EQ(square->Row(4), "    \xFE");
    const TextScreen s = TextScreenNow();
    const std::string text = c.text;
    EXPECT_EQ(s.Row(4), "    \xFE " + text);
    EXPECT_EQ(s.Attr(5, 4), 0x82);  // green, blinking, on black
    EXPECT_EQ(s.Attr(6, 4), 0x82);
    EXPECT_TRUE(s.AttrIs(7, 4, static_cast<int>(text.size()), 0x2E));  // yellow on green
    // The green background stays for what follows.
    EXPECT_EQ(rtl::console::TextAttr(), 0x2E);
  }
}

// The fool options' taunt stands on row 1 while the screen fades; the fool
// part then writes its insult on the green the announcement left.
TEST_F(OptionsTest, FoolOptionsTauntThenInsultRedOnGreen) {
  struct Case {
    const char* option;
    const char* taunt;
  };
  const Case cases[] = {{"-UNGSSZMB", "No Lamerz allowed here!"},
                        {"-ZOMBRIX", "This demo requires a 80/88!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Start();
    rtl::console::SetTextAttr(0x2E);
    // The announcement leaves the cursor on row 4, yet the taunt has to appear on row 1, so the
    // dispatch must not write at the current position.
    rtl::console::GotoXY(30, 4);
    options_help::OptionParam = c.option;
    const double start = NowMs();
    EXPECT_EQ(EndOf(options_help::DispatchOption), vpc::kRestartExitCode);
    // One frame after the start the taunt is already recorded and the insult has not yet replaced
    // it on row 1.
    const TextScreen& taunt = ScreenAt(start + kFrameMs);
    EXPECT_EQ(taunt.Row(1), c.taunt);
    // 0xA4 is blinking, 0x80, over green, 0x20, with red text, 0x04. The insult below has 0x24,
    // the same colours without the blinking.
    EXPECT_TRUE(taunt.AttrIs(1, 1, static_cast<int>(std::string(c.taunt).size()), 0xA4));
    const TextScreen* insult =
        FirstScreen([](const TextScreen& s) { return s.Row(1) == "Die - Lamer"; });
    ASSERT_NE(insult, nullptr);
    EXPECT_TRUE(insult->AttrIs(1, 1, 11, 0x24));
  }
}

// From the checks through the option to the fake crash, as the main
// sequence runs them: whatever colours the announcement and the menu left,
// the crash screen comes out white on black, and the menu's item 1 hands
// over a cleared start-up text screen with the cursor hidden.
TEST_F(OptionsTest, TheCrashScreenIsWhiteOnBlackWithOrWithoutTheCheatMenu) {
  struct Case {
    const char* option;
    const char* keys;
  };
  // The key is timed in seconds from the start. The checks, the announcement and the delay take
  // about 8 seconds and the fade comes on top, so Enter at 12 meets the open menu and confirms
  // item 1. The case without an option needs no key, as the dispatch returns at once.
  const Case cases[] = {{"", ""}, {"-NANXL", "12:Enter"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Start(c.keys);
    StageDataFiles();
    options_help::OptionParam = c.option;
    ASSERT_EQ(EndOf(options_help::ShowHelp), -1);
    ASSERT_EQ(EndOf(init_screen::ShowInitScreen), -1);
    ASSERT_EQ(EndOf(init_screen::CheckMemory), -1);
    ASSERT_EQ(EndOf(options_help::AnnounceOption), -1);
    rtl::console::Delay(2000);
    fades::FadeToBlack();
    // Without an option this call and CursorOff alone produce the state checked below; with the
    // menu, item 1 has to bring the same state back.
    video::SetVideoMode(video::StartupMode);
    keyboard::CursorOff();
    ASSERT_EQ(EndOf(options_help::DispatchOption), -1);

    const TextScreen handed_over = TextScreenNow();
    EXPECT_EQ(video::GetVideoMode(), video::StartupMode);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(handed_over.Row(row), "") << row;
    EXPECT_TRUE(handed_over.cursor_hidden);
    EXPECT_EQ(handed_over.cursor_row, 1);
    EXPECT_EQ(handed_over.cursor_column, 1);
    EXPECT_EQ(rtl::console::TextAttr(), 0x0F);

    // The digit frames need only a font that loads.
    MakeFile("qwdfnt3.000", std::string(768, '\0'));
    MakeFile("qwdfnt3.001", std::string(20, 'H'));
    const double crash_from = NowMs();
    ASSERT_EQ(EndOf(pranks::FakeCrash), -1);
    // The search begins at crash_from, so a screen recorded during the earlier stages cannot be
    // taken for the crash.
    const TextScreen* crash = FirstScreen(
        [](const TextScreen& s) { return s.Row(1) == "PROGRAM TERMINATED"; }, crash_from);
    ASSERT_NE(crash, nullptr);
    EXPECT_TRUE(crash->AttrIs(1, 1, 18, 0x0F));
    EXPECT_TRUE(crash->AttrIs(1, 2, 53, 0x0F));
  }
}

}  // namespace
