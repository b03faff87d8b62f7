// The show natively: the engine's steps done with processes, on the
// launcher's one window (or headless), with one video of the whole show
// when VPC_CAPTURE names a video file, ending at the DOS prompt in a window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/chapters.h"

#include "vpc/host/host.h"

namespace qw {

// Plays the show (part two alone with `part_two_only`) in the demo
// directory `demo_folder`, the current folder, on `window` (nullptr:
// headless), for a user who started quimbo in `start`; the launcher's
// status: that of the last part run, 1 when a part could not be given its
// name, 197 when the show failed although its parts ended with 0. With
// `start_at`, the show starts there: the parts run unwatched up to it.
int PlayShow(bool part_two_only, const std::string& option, vpc::host::Host* window,
             const std::filesystem::path& demo_folder, const std::filesystem::path& start,
             std::optional<engine::StartAt> start_at = std::nullopt);

// At the launcher's start: the program names a killed launcher left
// behind in `demo_folder`, mended.
void MendProgramNames(const std::filesystem::path& demo_folder);

}  // namespace qw
