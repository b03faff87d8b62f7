#include "shell/pranks.h"

#include "effects/zoom_show.h"
#include "guard/launch_guard.h"
#include "screenlib/fades.h"
#include "screenlib/fonts.h"
#include "screenlib/palette.h"
#include "screenlib/video.h"
#include "shell/smiley.h"
#include "shell/speaker_plasma.h"
#include "vpc/bios.h"
#include "rtl/console.h"
#include "vpc/pc.h"

namespace pranks {
namespace {

// The DAC keeps the low six bits: 255 shows as 63.
void SetAllColours(uint8_t red, uint8_t green, uint8_t blue) {
  for (int colour = 0; colour <= 255; ++colour) {
    palette::SetDacColor(static_cast<uint8_t>(colour), red, green, blue);
  }
}

}  // namespace

void FakeCrash() {
  fonts::PlayDigitFrames();
  SetAllColours(255, 255, 255);
  rtl::console::Delay(650);
  // The crash screen is plain mode 3 whatever the start-up mode was.
  vpc::bios::SetVideoMode(3);
  // The text colour is left as the screens before set it: white.
  rtl::console::TextBackground(0);
  rtl::console::WriteLine("PROGRAM TERMINATED");
  rtl::console::WriteLine("DOS Error: System Halted Press Ctrl+Alt+Del to reboot");
  rtl::console::Delay(5000);
  rtl::console::WriteLine();
  rtl::console::WriteLine("Lamer! =P");
  rtl::console::Delay(2000);
  vpc::MarkScene("smiley");
  smiley::ShowSmileyFace();
}

void FoolPart() {
  fades::FadeToBlack();
  video::SetVideoMode(video::StartupMode);
  // The background is the one the console holds: green after an option's
  // announcement, black from the cheat menu.
  rtl::console::TextColor(4);
  rtl::console::Write("Die");
  rtl::console::Delay(90);
  rtl::console::Write(" - ");
  rtl::console::Delay(2400);
  rtl::console::Write("Lamer");
  rtl::console::Delay(3000);
  speaker_plasma::SpeakerPlasma();
  fades::FadeToBlack();
  launch_guard::RestartMachine();
}

void RedPictureShow() {
  SetAllColours(255, 0, 0);
  zoom_show::ZoomPictureShow("qwdat.002");
}

}  // namespace pranks
