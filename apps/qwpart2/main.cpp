// Part two of the demo.
#include <string>

#include "access_codes.h"
#include "guard/launch_guard.h"
#include "music/music.h"
#include "part2/closing_screen.h"
#include "part2/greetings_scroller.h"
#include "part2/music_sync_show.h"
#include "part2/picture_effects.h"
#include "screenlib/archive.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "soundkit/kit.h"
#include "rtl/console.h"
#include "vpc/dos.h"
#include "vpc/program.h"
#include "rtl/runtime.h"
#include "vpc/pc.h"

namespace {

// Least MaxAvail result the show accepts: 379999 ends the program, 380000 goes on.
constexpr unsigned kMemoryNeeded = 380000;
// The text with its two faces is 24 characters, so (80 - 24) / 2 = 28 spaces centre it on an
// 80-column row. The space after the first \x02 also ends the hex escape, which would otherwise
// take in any hex digits that follow.
constexpr char kLastGreeting[] = "                            \x02 Happy Zundering 1996 \x02";

void StartUnits() {
  rtl::console::Startup();
  video::Startup();  // after the console, so StartupMode is a text mode; fills RowOffset
  keyboard::Startup();
  archive::ProbeArchive();
  soundkit::SoundStartup();
  launch_guard::SetPartIdentity({qw::kAccessCodePart2, "qwpart2.exe", "qwpart2.dat"});
}

// Part one's option words: part two runs only without them.
bool IsPartOneOption(const std::string& option) {
  // The comparison is exact and case-sensitive: "-zombrix" or an empty option gives false and lets
  // part two run.
  return option == "/?" || option == "-UNGSSZMB" || option == "-ZOMBRIX" ||
         option == "-NANXL";
}

// Only tests that the file can be opened; its contents are not read here. A nonzero result from
// Open ends the program with exit code 0, otherwise the handle is closed at once.
void CheckSoundConfiguration() {
  int handle = 0;
  if (vpc::dos::Open("midas.cfg", &handle) != 0) vpc::dos::Exit(0);
  vpc::dos::Close(handle);
}

void MainSequence() {
  StartUnits();
  launch_guard::CheckAccessCode();
  CheckSoundConfiguration();
  launch_guard::RenameSelf();
  // Both this check and the next one leave before the opening picture and the music, so neither
  // has a screen or a playing tune to clean up.
  if (rtl::MaxAvail() < kMemoryNeeded) vpc::dos::Exit(0);
  if (IsPartOneOption(vpc::dos::ParamStr(2))) vpc::dos::Exit(0);
  vpc::MarkScene("opening");
  picture_effects::OpeningPicture();
  // The opening picture runs without this music, which has to be started before MusicSyncShow.
  music::StartMusic("qwdmus1.dat");
  vpc::MarkScene("music");
  music_sync::MusicSyncShow();
  vpc::MarkScene("sinking");
  picture_effects::ClosingPicture();
  vpc::MarkScene("greetings");
  greetings::GreetingsScroller();
  vpc::MarkScene("closing");
  closing_screen::ClosingScreen();
  // The colours apply to text written afterwards, so they are set before the greeting.
  rtl::console::TextBackground(0);
  rtl::console::TextColor(10);
  rtl::console::WriteLine(kLastGreeting);
  music::StopMusic();
  keyboard::CursorOn();
}

}  // namespace

int main(int argc, char** argv) {
  return vpc::RunProgram({"qwpart2", "The Quimblewortian, part two"}, argc, argv,
                         MainSequence);
}
