// The part programs' two names in the demo directory (the current
// folder): ".dat" at rest, ".exe" while the launcher runs them.
#pragma once

#include "tools/quimbo/parts.h"

namespace qw {

// Renames the part's ".dat" to its ".exe" name; an ".exe" already there
// is used as it is. False, having said why, when it cannot.
bool GiveExeName(const Part& part);
// After a part ended, however it ended: back under its ".dat" name.
void TakeBackDatName(const Part& part);
// At the launcher's start: names a killed launcher left behind, mended.
void MendNames();

}  // namespace qw
