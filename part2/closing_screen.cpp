#include "part2/closing_screen.h"

#include <cmath>
#include <string>
#include <string_view>

#include "screenlib/keyboard.h"
#include "screenlib/rounding.h"
#include "screenlib/video.h"
#include "rtl/console.h"
#include "vpc/pc.h"
#include "vpc/vga_ports.h"

namespace closing_screen {

std::array<uint16_t, 256> BarWave;

namespace {

std::array<uint16_t, 3> BarPhase;  // red, green, blue
// The colour DAC entry 0 takes from each line on: red, green, blue.
std::array<std::array<uint8_t, 3>, kBarLines> BarColours;

constexpr char kFullBlock = '\xDB';
constexpr int kLogoIndent = 31;

// The emblem inside the logo's frame: a Q beside a W.
constexpr std::array<std::string_view, 8> kLeftEmblem = {
    "  #####  ",
    " ##   ## ",
    "##     ##",
    "##     ##",
    "##  ## ##",
    "##   ### ",
    " ########",
    "        #",
};
constexpr std::array<std::string_view, 8> kRightEmblem = {
    "##    ##",
    "##    ##",
    "##    ##",
    "## ## ##",
    "## ## ##",
    "########",
    "###  ###",
    "##    ##",
};

std::string Blocks(std::string_view pattern) {
  std::string row;
  for (char c : pattern) row += c == '#' ? kFullBlock : ' ';
  return row;
}

std::string LeftHalf(int row) {
  if (row == 0) return std::string(9, '\xDC');  // lower half blocks
  if (row == 9) return std::string(9, '\xDF');  // upper half blocks
  return Blocks(kLeftEmblem[row - 1]);
}

std::string RightHalf(int row) {
  if (row == 0) return std::string(8, '\xC4') + '\xB7';  // lines, top-right corner
  if (row == 9) return std::string(8, '\xC4') + '\xBD';  // lines, bottom-right corner
  return Blocks(kRightEmblem[row - 1]) + '\xBA';         // and the frame's side
}

void Colours(int text, int background) {
  rtl::console::TextColor(text);
  rtl::console::TextBackground(background);
}

void WriteFarewell() {
  using rtl::console::Write;
  using rtl::console::WriteLine;
  rtl::console::ClrScr();
  Colours(10, 0);
  WriteLine("                              The Quimblewortian");
  Colours(4, 0);
  WriteLine("                              ------------------");
  Colours(15, 0);
  Write("I hope you enjoyed this nice tr");
  Colours(7, 0);
  Write("ip to the world of Zevadize (?!)");
  Colours(8, 0);
  WriteLine("and I hope you");
  Colours(15, 0);
  Write("understood what wild demo me");
  Colours(7, 0);
  WriteLine("ans...");
  Colours(4, 0);
  WriteLine("                        Cya at the Next Zundering Party!");
}

// Over the farewell's last line, in blue, filling the row: the wrap and
// the line end leave the row below it blank.
void WriteCredits() {
  using rtl::console::Write;
  using rtl::console::WriteLine;
  Colours(4, 1);
  rtl::console::GotoXY(1, 5);
  Write("                 This demo was ");
  Colours(12, 1);
  Write("the contribut");
  Colours(14, 1);
  Write("ion of Mr");
  Colours(6, 1);
  WriteLine(".Vornex of                 ");
}

void WriteLogo() {
  for (int row = 0; row < 10; ++row) {
    Colours(4, 0);
    rtl::console::Write(std::string(kLogoIndent, ' ') + LeftHalf(row));
    Colours(14, 4);
    rtl::console::WriteLine(RightHalf(row));
  }
  Colours(15, 0);
  rtl::console::WriteLine("                 for the Zundering 96 WILD DEMO competition");
}

}  // namespace

void ComputeBarWave() {
  for (int i = 0; i < 256; ++i) {
    BarWave[i] = static_cast<uint16_t>(rounding::Round(std::sin(2 * M_PI * i / 255) * 148) + 148);
  }
}

void BuildBarColours() {
  for (auto& line : BarColours) line = {0, 0, 0};
  for (int bar = 0; bar < 3; ++bar) {
    const uint16_t top = BarWave[BarPhase[bar]];
    for (int k = 0; k < kBarHeight / 2; ++k) {
      BarColours[top + k][bar] = static_cast<uint8_t>(2 * k);
      BarColours[top + kBarHeight / 2 + k][bar] = static_cast<uint8_t>(63 - 2 * k);
    }
    BarPhase[bar] = static_cast<uint16_t>(BarPhase[bar] % 255 + 1);
  }
}

// Red and green go to the DAC early; the blue, which makes the change, is
// held back for the horizontal blanking, so no line shows a half-changed
// colour. (Interrupts stay on: the virtual PC's music is rendered by
// virtual time, not by an interrupt a line could be late for.)
void ShowBars() {
  video::WaitRetrace();
  for (const auto& colour : BarColours) {
    vpc::Out8(vpc::port::kDacWriteIndex, 0);
    vpc::Out8(vpc::port::kDacData, colour[0]);
    vpc::Out8(vpc::port::kDacData, colour[1]);
    video::WaitBlankingStart();
    vpc::Out8(vpc::port::kDacData, colour[2]);
  }
}

void WaitWithBars() {
  uint16_t counter = 0;
  do {
    ++counter;
    BuildBarColours();
    ShowBars();
  } while (!keyboard::KeyWaiting() && counter != kWaitFrames);
}

void ClosingScreen() {
  keyboard::CursorOff();
  for (auto& line : BarColours) line = {0, 0, 0};
  BarPhase = {0, 15, 30};
  ComputeBarWave();
  WriteFarewell();
  WaitWithBars();
  WriteCredits();
  WriteLogo();
  WaitWithBars();
}

}  // namespace closing_screen
