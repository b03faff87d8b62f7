// One show per demo directory, held by a lock on the folder itself.
#pragma once

#include <filesystem>

namespace qw {

// Takes the lock, or says why not ("a show is already running in DIR").
// Returns the descriptor that holds it, or -1.
int LockDemoFolder(const std::filesystem::path& folder);

}  // namespace qw
