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

constexpr int kBlinkingGreen = 130;
constexpr int kBlinkingRed = 132;
constexpr char kSquare[] = "\xFE ";

// Shows only while the fool part fades out its first screen.
[[noreturn]] void Insult(const char* text) {
  vpc::console::TextColor(kBlinkingRed);
  vpc::console::GotoXY(1, 1);
  vpc::console::WriteLine(text);
  pranks::FoolPart();
}

}  // namespace

std::string OptionParam;

void ShowHelp() {
  vpc::console::ClrScr();
  if (OptionParam != kHelpOption) return;
  vpc::console::TextColor(15);
  for (const char* line : kHelpLines) vpc::console::WriteLine(line);
  vpc::dos::Exit(0);
}

void AnnounceOption() {
  for (const Announcement& a : kAnnouncements) {
    if (OptionParam != a.option) continue;
    vpc::console::Delay(a.wait_ms);
    vpc::console::GotoXY(5, 4);
    vpc::console::TextColor(kBlinkingGreen);
    vpc::console::Write(kSquare);
    vpc::console::Delay(2000);
    vpc::console::TextBackground(2);
    vpc::console::TextColor(14);
    vpc::console::GotoXY(7, 4);
    vpc::console::Write(a.text);
  }
}

void DispatchOption() {
  if (OptionParam == kFoolOption1) Insult("No Lamerz allowed here!");
  if (OptionParam == kFoolOption2) Insult("This demo requires a 80/88!");
  if (OptionParam == kCheatMenuOption) {
    cheat_menu::CheatMenu();
    video::SetVideoMode(video::StartupMode);
    keyboard::CursorOff();
  }
}

}  // namespace options_help
