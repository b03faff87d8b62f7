/*
 * Ties each part's program name and spoken name to its access code.
 */
#include "engine/parts.h"

#include "access_codes.h"

namespace engine {

const Part kPartOne = {"qwpart1", "part one", qw::kAccessCodePart1};
const Part kPartTwo = {"qwpart2", "part two", qw::kAccessCodePart2};

}  // namespace engine
