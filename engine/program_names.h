// The part programs' two names in the demo folder: ".dat" at rest, ".exe"
// while the launcher runs them. Every complaint is added to `said`, one
// line each, for the launcher to print as it prints its messages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/parts.h"

namespace engine {

// Renames the part's ".dat" to its ".exe" name; an ".exe" already there
// is used as it is. False, having said why, when it cannot.
bool GiveExeName(const std::filesystem::path& folder, const Part& part,
                 std::vector<std::string>* said);
// After a part ended, however it ended: back under its ".dat" name.
void TakeBackDatName(const std::filesystem::path& folder, const Part& part,
                     std::vector<std::string>* said);
// At the launcher's start: names a killed launcher left behind, mended.
void MendNames(const std::filesystem::path& folder, std::vector<std::string>* said);

}  // namespace engine
