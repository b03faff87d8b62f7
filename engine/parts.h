// The two programs of the show, as the launcher starts and names them.
#pragma once

namespace engine {

struct Part {
  const char* name;    // the program's file name without its extension
  const char* spoken;  // as messages name it
  const char* code;    // its access code, parameter 1
};
extern const Part kPartOne;
extern const Part kPartTwo;

}  // namespace engine
