/*
 * Acts on one hidden command-line option by comparing OptionParam, byte for byte, with the known
 * words. ShowHelp clears the screen, so a call to it after AnnounceOption would wipe the
 * announcement. DispatchOption comes last, since the fool options do not return from it. A word
 * that matches nothing passes through all three and leaves just a cleared screen.
 */
#include "shell/options_help.h"

#include <cstdint>

#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "shell/cheat_menu.h"
#include "shell/pranks.h"
#include "rtl/console.h"
#include "vpc/dos.h"

namespace options_help {
namespace {

constexpr const char* kHelpLines[] = {
    "",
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
    "-ZOMBRIX : Fool Part #2",
};

struct Announcement {
  const char* option;
  uint32_t wait_ms;
  const char* text;
};

constexpr Announcement kAnnouncements[] = {
    {kFoolOption2, 1234, "Fool Secret Part Activated!!!"},
    {kFoolOption1, 1000, "Fool Secret Part Activated!!!"},
    {kCheatMenuOption, 1000, "Secret Cheat Menu Activated!!!"},
};

// Text attributes with bit 7 set for blinking: 130 is 128 + 2 (green), 132 is 128 + 4 (red).
constexpr int kBlinkingGreen = 130;
constexpr int kBlinkingRed = 132;
constexpr char kSquare[] = "\xFE ";

// Shows only while the fool part fades out its first screen.
[[noreturn]] void Insult(const char* text) {
  rtl::console::TextColor(kBlinkingRed);
  rtl::console::GotoXY(1, 1);
  rtl::console::WriteLine(text);
  pranks::FoolPart();
}

}  // namespace

std::string OptionParam;

void ShowHelp() {
  rtl::console::ClrScr();
  if (OptionParam != kHelpOption) return;
  rtl::console::TextColor(15);
  for (const char* line : kHelpLines) rtl::console::WriteLine(line);
  vpc::dos::Exit(0);
}

void AnnounceOption() {
  for (const Announcement& a : kAnnouncements) {
    if (OptionParam != a.option) continue;
    rtl::console::Delay(a.wait_ms);
    // The square takes column 5 and its blank column 6, so the text starts at column 7.
    rtl::console::GotoXY(5, 4);
    rtl::console::TextColor(kBlinkingGreen);
    rtl::console::Write(kSquare);
    rtl::console::Delay(2000);
    // This background is not reset here; FoolPart relies on finding it still green.
    rtl::console::TextBackground(2);
    rtl::console::TextColor(14);
    rtl::console::GotoXY(7, 4);
    rtl::console::Write(a.text);
  }
}

void DispatchOption() {
  if (OptionParam == kFoolOption1) Insult("No Lamerz allowed here!");
  if (OptionParam == kFoolOption2) Insult("This demo requires a 80/88!");
  if (OptionParam == kCheatMenuOption) {
    cheat_menu::CheatMenu();
    // Setting the mode brings the text cursor back, so it is hidden again afterwards.
    video::SetVideoMode(video::StartupMode);
    keyboard::CursorOff();
  }
}

}  // namespace options_help
