// The show: part one, then part two unless part one stopped it, each
// under its ".exe" name while it runs, and what a part left written on
// its screen repeated on stderr.
#pragma once

#include <filesystem>
#include <string>

#include "tools/quimbo/show_host.h"

namespace qw {

// Plays the show (part two alone with `part_two_only`) on `host`, in the
// demo directory `demo_folder`; the status of the last part run, 1 when a
// part could not be given its name.
int PlayShow(bool part_two_only, const std::string& option, qw::ShowHost& host,
             const std::filesystem::path& demo_folder);

}  // namespace qw
