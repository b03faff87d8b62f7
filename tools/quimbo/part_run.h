// Running one part: its program started as a child process in a group of
// its own, on the launcher's host through the channel, waited for, and
// stopped first when a stop signal comes.
#pragma once

#include <string>
#include <vector>

#include "engine/show.h"
#include "tools/quimbo/show_host.h"

namespace qw {

// Runs the program of `step` (a kRunPart step) from the demo folder, the
// current folder, with its parameters on `host`, with its own capture
// folder inside a folder `capture`; its exit status, 128 + N when it was
// killed by signal N, 1 when it could not be started. `reports` gets what
// the program said of its end, for the launcher to tell.
int RunPart(const engine::Step& step, const std::string& capture, qw::ShowHost& host,
            std::vector<std::string>* reports);

}  // namespace qw
