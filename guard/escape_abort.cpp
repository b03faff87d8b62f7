#include "guard/escape_abort.h"

#include "guard/launch_guard.h"
#include "music/music.h"
#include "screenlib/fades.h"
#include "screenlib/fonts.h"
#include "screenlib/video.h"
#include "rtl/console.h"

namespace escape_abort {
namespace {

constexpr char kEsc = 27;

// Drops keys until the buffer is empty (returns false) or an Esc is read.
bool EscapeTyped() {
  while (rtl::console::KeyPressed()) {
    if (rtl::console::ReadKey() == kEsc) return true;
  }
  return false;
}

[[noreturn]] void Punish(bool free_font) {
  fades::FadeToBlack();
  if (free_font) fonts::Scroller.Free();
  video::SetVideoMode(video::StartupMode);
  music::StopMusicIfPlaying();
  // In whatever attribute the console holds.
  rtl::console::WriteLine(kTaunt);
  rtl::console::Delay(2500);
  launch_guard::RestartMachine();
}

}  // namespace

void CheckEscape() {
  if (EscapeTyped()) Punish(false);
}

void CheckEscapeFreeFont() {
  if (EscapeTyped()) Punish(true);
}

}  // namespace escape_abort
