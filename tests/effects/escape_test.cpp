// Where Esc ends the show and where it is not looked for: typed three
// seconds into each effect, after dot swarm B's short wait for a key.
#include <gtest/gtest.h>

#include "effects/dot_swarms.h"
#include "effects/ring_tunnel.h"
#include "effects/sine_scroller.h"
#include "effects/snowfall.h"
#include "effects/sprite_swarm.h"
#include "tests/effects/effect_fixture.h"

namespace {

class EscapeTest : public EffectTest {};

TEST_F(EscapeTest, EachEffect) {
  struct Case {
    const char* name;
    void (*effect)();
    bool restarts;
  };
  const Case cases[] = {
      {"sprite swarm", sprite_swarm::SpriteSwarm, true},
      {"ring tunnel", ring_tunnel::RingTunnel, true},
      {"sine scroller", sine_scroller::SineScroller, true},
      {"dot swarm B", dot_swarms::DotSwarmB, true},
      {"dot swarm A", dot_swarms::DotSwarmA, false},
      {"snowfall", snowfall::Snowfall, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BootWith({{3.0, "Esc"}});
    ring_tunnel::BuildCircleTables();
    video::SetVideoMode(0x13);
    EXPECT_EQ(ExitCodeOf(c.effect), c.restarts ? vpc::kRestartExitCode : -1);
    if (!c.restarts) {
      EXPECT_TRUE(rtl::console::KeyPressed());  // still waiting, unread
    }
  }
}

}  // namespace
