// A hundred small sprites OR-ed over the demo's title on wave paths; the
// palette makes OR-ing mix colours.
#pragma once

namespace sprite_swarm {

void SpriteSwarm();

}  // namespace sprite_swarm
