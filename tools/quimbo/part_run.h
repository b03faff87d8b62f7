// Running one part: its program started as a child process in a group of
// its own, on the launcher's host through the channel, waited for, and
// stopped first when a stop signal comes.
#pragma once

#include <string>

#include "tools/quimbo/parts.h"
#include "tools/quimbo/show_host.h"

namespace qw {

// Runs ./NAME.exe with the part's access code and `option` on `host`,
// with its own capture folder inside a folder `capture`; its exit status,
// 128 + N when it was killed by signal N.
int RunPart(const Part& part, const std::string& option, const std::string& capture,
            qw::ShowHost& host);

// Why a part's end stops the show, or "" when part two may follow.
std::string StopReason(int status);

}  // namespace qw
