// The last stretch of part one: six effects with short text interludes.
#pragma once

namespace effect_chain {

// Leaves the start-up text mode, empty, with the cursor hidden.
void RunEffectChain();

}  // namespace effect_chain
