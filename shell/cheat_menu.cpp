#include "shell/cheat_menu.h"

#include <string>

#include "effects/secret_part.h"
#include "screenlib/fades.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "shell/pranks.h"
#include "vpc/console.h"
#include "vpc/dos.h"

namespace cheat_menu {

using namespace vpc::console;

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

uint16_t MenuSelection = 1;
char MenuKey = 0;
bool MenuConfirmed = false;

void HighlightItem(int n) {
  MenuSelection = static_cast<uint16_t>(n);
  TextBackground(2);
  for (int k = 1; k <= 4; ++k) {
    TextColor(k == n ? 14 : 4);
    GotoXY(kItemColumn, kFirstItemRow - 1 + k);
    Write(kItems[k - 1]);
  }
}

// Each block sees what the one before did: a move down hands the next key
// to the new item's block within the same pass.
void MenuKeyLoop() {
  while (!MenuConfirmed) {
    if (MenuKey >= '1' && MenuKey <= '4') HighlightItem(MenuKey - '0');
    if (MenuSelection == 1) {
      MenuKey = ReadKey();
      if (MenuKey == kDown) HighlightItem(2);
      if (MenuKey == kEnter) MenuConfirmed = true;
    }
    if (MenuSelection == 2) {
      MenuKey = ReadKey();
      if (MenuKey == kUp) HighlightItem(1);
      if (MenuKey == kDown) HighlightItem(3);
      if (MenuKey == kEnter) MenuConfirmed = true;
    }
    if (MenuSelection == 3) {
      MenuKey = ReadKey();
      if (MenuKey == kUp) HighlightItem(2);
      if (MenuKey == kDown) HighlightItem(4);
      if (MenuKey == kEnter) MenuConfirmed = true;
    }
    if (MenuSelection == 4) {
      MenuKey = ReadKey();
      if (MenuKey == kUp) HighlightItem(3);
      if (MenuKey == kEnter) MenuConfirmed = true;
    }
    if (MenuKey == kEsc) {
      MenuConfirmed = true;
      MenuSelection = 4;
    }
  }
}

void SuckerExit() {
  fades::FadeToBlack();
  video::SetVideoMode(video::StartupMode);
  TextColor(15);
  WriteLine("Sucker!");
  vpc::dos::Exit(0);
}

void CheatMenu() {
  MenuKey = 0;
  MenuConfirmed = false;
  DrawMenu();
  MenuKeyLoop();
  TextBackground(0);
  TextColor(15);
  switch (MenuSelection) {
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
