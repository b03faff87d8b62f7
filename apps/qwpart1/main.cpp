// Part one of the demo.
#include "access_codes.h"
#include "effects/effect_chain.h"
#include "effects/picture_reveal.h"
#include "effects/ring_tunnel.h"
#include "guard/launch_guard.h"
#include "music/music.h"
#include "screenlib/archive.h"
#include "screenlib/fades.h"
#include "screenlib/keyboard.h"
#include "screenlib/palette.h"
#include "screenlib/video.h"
#include "shell/init_screen.h"
#include "shell/options_help.h"
#include "shell/pranks.h"
#include "soundkit/kit.h"
#include "rtl/console.h"
#include "vpc/dos.h"
#include "vpc/program.h"
#include "vpc/pc.h"

namespace {

// Runs before anything else in MainSequence: what it fills in here is used by the later stages.
void StartUnits() {
  rtl::console::Startup();
  video::Startup();  // after the console, so StartupMode is a text mode; fills RowOffset
  keyboard::Startup();
  // A status of 0 means the sound came up; any other value goes straight to SoundErrorExit.
  if (const int status = soundkit::SoundStartup()) soundkit::SoundErrorExit(status);
  // Built once here, long before the effect chain runs RingTunnel.
  ring_tunnel::BuildCircleTables();
  archive::ProbeArchive();
  // Has to come before CheckAccessCode and RenameSelf, which MainSequence calls after this
  // function.
  launch_guard::SetPartIdentity({qw::kAccessCodePart1, "qwpart1.exe", "qwpart1.dat"});
  options_help::OptionParam = vpc::dos::ParamStr(2);
}

// The checks, the option's announcement and what the option leads to.
void StartupSequence() {
  options_help::ShowHelp();
  init_screen::ShowInitScreen();
  init_screen::CheckMemory();
  options_help::AnnounceOption();
  rtl::console::Delay(2000);
  fades::FadeToBlack();
  // The fade left the palette black; setting the mode loads the default colours again, so later
  // text can be read.
  video::SetVideoMode(video::StartupMode);
  // Must follow the mode set, which shows the cursor again.
  keyboard::CursorOff();
  options_help::DispatchOption();
}

// Continues the white of the faded text screen on the fresh mode 13h one.
void WhiteMode13h() {
  video::SetVideoMode(0x13);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int colour = 0; colour <= 255; ++colour) {
    palette::SetDacColor(static_cast<uint8_t>(colour), 255, 255, 255);
  }
}

void MainSequence() {
  StartUnits();
  launch_guard::CheckAccessCode();
  vpc::MarkScene("initialization");
  StartupSequence();
  launch_guard::RenameSelf();
  vpc::MarkScene("crash");
  pranks::FakeCrash();
  music::StartMusic("qwdmus.dat");
  fades::FadeToWhite();
  // Fills the buffer that RevealPicture shows and then frees, so each reveal needs its own load.
  // If the load fails, the start-up mode is set, the music stops and the program ends.
  picture_reveal::LoadRevealPicture();
  vpc::MarkScene("reveal");
  WhiteMode13h();
  // All 256 DAC entries are white at this point, so the copied picture stays invisible until the
  // fade moves them to its own colours.
  picture_reveal::RevealPicture();
  picture_reveal::SquashPicture();
  vpc::MarkScene("zoom");
  pranks::RedPictureShow();
  rtl::console::Delay(3000);
  fades::FadeToBlack();
  effect_chain::RunEffectChain();
  music::StopMusic();
}

}  // namespace

int main(int argc, char** argv) {
  return vpc::RunProgram({"qwpart1", "The Quimblewortian, part one"}, argc, argv, MainSequence);
}
