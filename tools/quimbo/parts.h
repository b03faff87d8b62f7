// The two programs of the show, as the launcher starts and names them.
#pragma once

#include "access_codes.h"

namespace qw {

struct Part {
  const char* name;
  const char* spoken;  // as messages name it
  const char* code;
};
inline const Part kPartOne = {"qwpart1", "part one", kAccessCodePart1};
inline const Part kPartTwo = {"qwpart2", "part two", kAccessCodePart2};

}  // namespace qw
