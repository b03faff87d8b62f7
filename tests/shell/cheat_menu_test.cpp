#include "shell/cheat_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "screenlib/video.h"
#include "tests/shell/shell_fixture.h"
#include "rtl/console.h"

namespace {

const std::string kTitle =
    std::string(25, ' ') + "The Quimblewortian - Cheat Menu" + std::string(22, ' ');
const char* const kItems[] = {"1) Execute The Quimblewortian", "2) Show Fool Secret Part",
                              "3) \"Real\" Secret Part!!", "4) Exit Cheat Menu"};

constexpr uint8_t kWhiteOnBlue = 0x1F;
// The blue blanks keep the text colour the menu came in with: the
// announcement's yellow.
constexpr uint8_t kPaintedBlue = 0x1E;
constexpr uint8_t kRedOnBlue = 0x14;
constexpr uint8_t kWhiteOnRed = 0x4F;
constexpr uint8_t kRedOnGreen = 0x24;
constexpr uint8_t kYellowOnGreen = 0x2E;
constexpr uint8_t kBlack = 0x04;  // the shadow: black background

class CheatMenuTest : public ShellTest {
 protected:
  // As the main sequence enters the menu: the start-up text mode, and the
  // yellow on green the announcement left in the console.
  void EnterMenuScreen() {
    video::SetVideoMode(video::StartupMode);
    rtl::console::SetTextAttr(0x2E);
  }
  // The highlighted item as the screen shows it, 0 if none or several.
  static int Highlighted(const TextScreen& s) {
    int found = 0;
    for (int k = 1; k <= 4; ++k) {
      if (s.Attr(30, 6 + k) == kYellowOnGreen) found = found ? -1 : k;
    }
    return std::max(found, 0);
  }
  // Everything below the title bar's row the same on both screen heights.
  void ExpectMenuBody(const TextScreen& s) {
    EXPECT_EQ(s.Text(27, 2, 29), " .^.      L A M E R      .^. ");
    EXPECT_TRUE(s.AttrIs(27, 2, 29, kWhiteOnRed));
    EXPECT_EQ(s.Text(27, 3, 29), std::string(29, '\xDF'));
    EXPECT_TRUE(s.AttrIs(27, 3, 29, kRedOnBlue));
    // The green box, rows 6 to 11 from column 17 to 63, around the items.
    EXPECT_TRUE(s.AttrIs(17, 6, 47, kRedOnGreen));
    EXPECT_TRUE(s.AttrIs(17, 11, 47, kRedOnGreen));
    for (int row = 7; row <= 10; ++row) {
      EXPECT_TRUE(s.AttrIs(17, row, 13, kRedOnGreen)) << row;
      EXPECT_TRUE(s.AttrIs(59, row, 5, kRedOnGreen)) << row;
    }
    for (int row = 7; row <= 11; ++row) {
      EXPECT_EQ(s.Text(64, row, 2), "  ");
      EXPECT_TRUE(s.AttrIs(64, row, 2, kBlack)) << row;
    }
    EXPECT_TRUE(s.AttrIs(18, 12, 48, kBlack));
    EXPECT_TRUE(s.AttrIs(1, 12, 17, kPaintedBlue));
    for (int k = 1; k <= 4; ++k) {
      const std::string item = kItems[k - 1];
      EXPECT_EQ(s.Text(30, 6 + k, static_cast<int>(item.size())), item);
      EXPECT_TRUE(s.AttrIs(30, 6 + k, static_cast<int>(item.size()),
                           k == 1 ? kYellowOnGreen : kRedOnGreen))
          << k;
    }
    EXPECT_EQ(s.Row(14),
              "            Use Arrow Keys (Up/Down) to Choose and <Enter> to Confirm.");
    EXPECT_TRUE(s.AttrIs(13, 14, 58, kWhiteOnBlue));
    EXPECT_TRUE(s.AttrIs(1, 14, 12, kPaintedBlue));
    EXPECT_TRUE(s.AttrIs(71, 14, 10, kPaintedBlue));
    EXPECT_TRUE(s.AttrIs(1, 1, 80, kPaintedBlue));
    EXPECT_TRUE(s.cursor_hidden);
  }
};

TEST_F(CheatMenuTest, OnTwentyFiveRowsTheTitleBarScrollsToRow24AboveABlueRow) {
  Start("1:Enter");
  EnterMenuScreen();
  EXPECT_EQ(EndOf(cheat_menu::CheatMenu), -1);
  const TextScreen& s = ScreenAt(900);
  ExpectMenuBody(s);
  EXPECT_EQ(s.Text(1, 24, 78), kTitle);
  EXPECT_TRUE(s.AttrIs(1, 24, 78, kWhiteOnRed));
  EXPECT_EQ(s.Text(79, 24, 2), "\xDB\xDB");
  EXPECT_TRUE(s.AttrIs(79, 24, 2, kRedOnBlue));
  EXPECT_EQ(s.Row(25), "");
  EXPECT_TRUE(s.AttrIs(1, 25, 80, kRedOnBlue));
  EXPECT_TRUE(s.AttrIs(1, 23, 80, kPaintedBlue));
}

TEST_F(CheatMenuTest, OnFiftyRowsNothingScrolls) {
  Start("1:Enter", vpc::kDefaultMemoryBytes, true);
  EnterMenuScreen();
  EXPECT_EQ(EndOf(cheat_menu::CheatMenu), -1);
  const TextScreen& s = ScreenAt(900);
  ASSERT_EQ(s.rows, 50);
  ExpectMenuBody(s);
  EXPECT_EQ(s.Text(1, 25, 78), kTitle);
  EXPECT_TRUE(s.AttrIs(1, 25, 78, kWhiteOnRed));
  EXPECT_EQ(s.Text(79, 25, 2), "\xDB\xDB");
  EXPECT_TRUE(s.AttrIs(1, 24, 80, kPaintedBlue));
  for (int row = 26; row <= 50; ++row) {
    EXPECT_EQ(s.Row(row), "") << row;
    EXPECT_TRUE(s.AttrIs(1, row, 80, 0x0E)) << row;  // cleared on black
  }
}

// The loop alone: which item a key sequence confirms.
TEST_F(CheatMenuTest, KeySequencesConfirmTheirItem) {
  struct Case {
    const char* keys;
    int item;
  };
  const Case cases[] = {
      {"Enter", 1},
      {"Down,Down,Enter", 3},
      {"Down,Down,Down,Down,Enter", 4},
      {"Down,Down,Down,Down,Down,Down,Enter", 4},  // no wrap-around
      {"Up,Enter", 1},
      {"Down,Up,Up,Enter", 1},
      {"4,Enter", 4},
      {"2,Down,Enter", 3},
      {"4,Up,Up,Enter", 2},
      {"3,1,Enter", 1},
      {"5,0,Enter", 1},  // no such item
      {"Esc", 4},
      {"Down,Down,Esc", 4},
      {"3,Esc", 4},
      {"p,p,h,Enter", 1},
      {"Down,p,Enter", 2},
      {"P,P,Enter", 3},
      {"P,H,Enter", 1},
      {"P,P,P,H,Enter", 3},
      {"Right,Left,Enter", 1},  // their scan codes mean nothing here
      {"F1,Down,Enter", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Start(std::string("0.1:") + c.keys);
    EnterMenuScreen();
    cheat_menu::HighlightItem(1);
    uint16_t chosen = 0;
    EXPECT_EQ(EndOf([&chosen] { chosen = cheat_menu::MenuKeyLoop(1); }), -1);
    EXPECT_EQ(chosen, c.item);
    // The highlight follows, except that Esc confirms item 4 unseen.
    if (std::string(c.keys).find("Esc") == std::string::npos) {
      EXPECT_EQ(Highlighted(TextScreenNow()), c.item);
    }
  }
}

TEST_F(CheatMenuTest, ADigitOnlyMovesTheHighlight) {
  Start("0.1:4 2:Enter");
  EnterMenuScreen();
  cheat_menu::HighlightItem(1);
  uint16_t chosen = 0;
  EXPECT_EQ(EndOf([&chosen] { chosen = cheat_menu::MenuKeyLoop(1); }), -1);
  EXPECT_EQ(Highlighted(ScreenAt(1000)), 4);
  EXPECT_GE(NowMs(), 2000);
  EXPECT_EQ(chosen, 4);
}

// What each item leads to, from the full menu.
TEST_F(CheatMenuTest, ItemsEndAsTheyShould) {
  {
    SCOPED_TRACE("item 1");
    Start("0.5:Enter");
    EnterMenuScreen();
    EXPECT_EQ(EndOf(cheat_menu::CheatMenu), -1);
    EXPECT_EQ(rtl::console::TextAttr(), 0x0F);
    const auto& dac = pc_->vga().dac();
    EXPECT_TRUE(std::all_of(dac.begin(), dac.end(), [](uint8_t v) { return v == 0; }));
  }
  for (const char* keys : {"0.5:Esc", "0.5:Down,Down,Down,Enter"}) {
    SCOPED_TRACE(keys);
    Start(keys);
    EnterMenuScreen();
    EXPECT_EQ(EndOf(cheat_menu::CheatMenu), 0);
    const TextScreen s = TextScreenNow();
    EXPECT_EQ(s.Row(1), "Sucker!");
    EXPECT_TRUE(s.AttrIs(1, 1, 7, 0x0F));
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.Row(row), "") << row;
  }
  {
    // The fool part without a taunt before it, on black.
    SCOPED_TRACE("item 2");
    Start("0.5:Down,Enter");
    EnterMenuScreen();
    EXPECT_EQ(EndOf(cheat_menu::CheatMenu), vpc::kRestartExitCode);
    const TextScreen* insult =
        FirstScreen([](const TextScreen& s) { return s.Row(1) == "Die - Lamer"; });
    ASSERT_NE(insult, nullptr);
    EXPECT_TRUE(insult->AttrIs(1, 1, 11, 0x04));
    EXPECT_EQ(FirstScreen([](const TextScreen& s) { return s.Row(1).find("Lamerz") == 0; }),
              nullptr);
  }
  {
    SCOPED_TRACE("item 3");
    Start("0.5:Down,Down,Enter");
    EnterMenuScreen();
    EXPECT_EQ(EndOf(cheat_menu::CheatMenu), vpc::kRestartExitCode);
    // The real secret part ran: its scroller in 13h, then the fake format.
    EXPECT_NE(FirstScreen([](const TextScreen& s) { return s.mode == "13h"; }), nullptr);
    EXPECT_NE(
        FirstScreen([](const TextScreen& s) { return s.Row(1) == "Formatting Hard Disk(s)"; }),
        nullptr);
  }
}

}  // namespace
