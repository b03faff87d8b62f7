#include "shell/cheat_menu.h"

#include <string>

#include "effects/secret_part.h"
#include "screenlib/fades.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "shell/pranks.h"
#include "rtl/console.h"
#include "vpc/dos.h"

namespace cheat_menu {

using namespace rtl::console;

namespace {

constexpr const char* kItems[] = {
    "1) Execute The Quimblewortian",
    "2) Show Fool Secret Part",
    "3) \"Real\" Secret Part!!",
    "4) Exit Cheat Menu",
};
constexpr int kItemColumn = 30;
constexpr int kFirstItemRow = 7;

const std::string kTitle =
    std::string(25, ' ') + "The Quimblewortian - Cheat Menu" + std::string(22, ' ');
constexpr char kBanner[] = " .^.      L A M E R      .^. ";
constexpr char kInstruction[] = "Use Arrow Keys (Up/Down) to Choose and <Enter> to Confirm.";
constexpr char kEnter = 13;
constexpr char kEsc = 27;
constexpr char kUp = 'H';  // the scan codes that follow an arrow's 0
constexpr char kDown = 'P';

void DrawMenu() {
  keyboard::CursorOff();
  TextBackground(0);
  ClrScr();
  // On a 25-row screen the last blank lands in column 80 of row 25 and the
  // screen scrolls up one row, as it does again after the red blocks below:
  // the title bar ends on row 24 above a blue row.
  TextBackground(1);
  const std::string blank_row(80, ' ');
  for (int row = 1; row <= 25; ++row) Write(blank_row);
  TextBackground(4);
  TextColor(15);
  GotoXY(1, 25);
  Write(kTitle);
  TextColor(4);
  TextBackground(1);
  Write("\xDB\xDB");

  TextBackground(2);
  for (int row = 6; row <= 11; ++row) {
    GotoXY(17, row);
    Write(std::string(47, ' '));
  }
  TextBackground(0);
  for (int row = 7; row <= 11; ++row) {
    GotoXY(64, row);
    Write("  ");
  }
  GotoXY(18, 12);
  Write(std::string(48, ' '));

  TextBackground(4);
  TextColor(15);
  GotoXY(27, 2);
  Write(kBanner);
  TextBackground(1);
  TextColor(4);
  GotoXY(27, 3);
  Write(std::string(29, '\xDF'));
  GotoXY(13, 14);
  TextColor(15);
  Write(kInstruction);

  TextBackground(2);
  TextColor(4);
  for (int k = 0; k < 4; ++k) {
    GotoXY(kItemColumn, kFirstItemRow + k);
    Write(kItems[k]);
  }
  HighlightItem(1);
}

}  // namespace

void HighlightItem(int n) {
  TextBackground(2);
  for (int k = 1; k <= 4; ++k) {
    TextColor(k == n ? 14 : 4);
    GotoXY(kItemColumn, kFirstItemRow - 1 + k);
    Write(kItems[k - 1]);
  }
}

// Each block sees what the one before did: a move down hands the next key
// to the new item's block within the same pass.
uint16_t MenuKeyLoop(uint16_t selection) {
  char key = 0;
  bool confirmed = false;
  const auto highlight = [&selection](int n) {
    HighlightItem(n);
    selection = static_cast<uint16_t>(n);
  };
  while (!confirmed) {
    if (key >= '1' && key <= '4') highlight(key - '0');
    if (selection == 1) {
      key = ReadKey();
      if (key == kDown) highlight(2);
      if (key == kEnter) confirmed = true;
    }
    if (selection == 2) {
      key = ReadKey();
      if (key == kUp) highlight(1);
      if (key == kDown) highlight(3);
      if (key == kEnter) confirmed = true;
    }
    if (selection == 3) {
      key = ReadKey();
      if (key == kUp) highlight(2);
      if (key == kDown) highlight(4);
      if (key == kEnter) confirmed = true;
    }
    if (selection == 4) {
      key = ReadKey();
      if (key == kUp) highlight(3);
      if (key == kEnter) confirmed = true;
    }
    if (key == kEsc) {
      confirmed = true;
      selection = 4;
    }
  }
  return selection;
}

void SuckerExit() {
  fades::FadeToBlack();
  video::SetVideoMode(video::StartupMode);
  TextColor(15);
  WriteLine("Sucker!");
  vpc::dos::Exit(0);
}

void CheatMenu() {
  DrawMenu();
  const uint16_t item = MenuKeyLoop(1);
  TextBackground(0);
  TextColor(15);
  switch (item) {
    case 1:
      fades::FadeToBlack();
      return;
    case 2:
      pranks::FoolPart();
    case 3:
      fades::FadeToBlack();
      secret_part::RealSecretPart();
    default:
      SuckerExit();
  }
}

}  // namespace cheat_menu
