#include "effects/effect_chain.h"

#include <string_view>

#include "effects/dot_swarms.h"
#include "effects/ring_tunnel.h"
#include "effects/sine_scroller.h"
#include "effects/snowfall.h"
#include "effects/sprite_swarm.h"
#include "screenlib/fades.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "rtl/console.h"
#include "vpc/pc.h"

namespace effect_chain {
namespace {

// Setting the start-up mode also brings back the default palette, so the
// text after a fade to black is readable again.
void BackToText() {
  video::SetVideoMode(video::StartupMode);
  keyboard::CursorOff();
}

// No line feed: the cursor stays on the row and nothing scrolls.
void Say(int column, int row, int colour, std::string_view text, uint32_t pause_ms) {
  rtl::console::TextColor(colour);
  rtl::console::GotoXY(column, row);
  rtl::console::Write(text);
  rtl::console::Delay(pause_ms);
}

}  // namespace

void RunEffectChain() {
  vpc::MarkScene("sprites");
  sprite_swarm::SpriteSwarm();
  fades::FadeToBlack();
  vpc::MarkScene("tunnel");
  ring_tunnel::RingTunnel();
  vpc::MarkScene("scroller");
  sine_scroller::SineScroller();
  vpc::MarkScene("dots");
  dot_swarms::DotSwarmB();  // over the scroller's last frame
  fades::FadeToBlack();

  BackToText();
  keyboard::ClearTextScreen();
  Say(35, 12, 4, "WANNA MORE?", 2000);
  fades::FadeToBlack();
  dot_swarms::DotSwarmA();
  fades::FadeToWhite();
  fades::FadeToBlack();

  BackToText();
  Say(38, 12, 15, "WOW!!", 2400);
  Say(14, 13, 14, "Hey...Have you ever seen something like that before?", 2400);
  fades::FadeToBlack();
  vpc::MarkScene("snow");
  snowfall::Snowfall();
  fades::FadeToBlack();

  BackToText();
  Say(14, 13, 4, "              Oh No More lAmings!!!! =))            ", 2400);
  fades::FadeToBlack();
  BackToText();
}

}  // namespace effect_chain
