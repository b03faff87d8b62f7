// The end of a show in a window: COMMAND.COM is back and writes its
// prompt below the last screen, and the window waits for a key.
#pragma once

#include <vector>

#include "vpc/host/host.h"

namespace qw {

// Runs the prompt on `window` until a key pressed after it, the window's
// close, a stop signal or a show key (returned: the show goes on from the
// moment it names); it records nothing in the trace or captures.
std::vector<vpc::host::ShowKey> AtThePrompt(vpc::host::Host& window, bool after_restart);

}  // namespace qw
