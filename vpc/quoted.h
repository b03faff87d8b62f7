// How a value the user gave is quoted back in a message: a terminal obeys
// control characters, so they are shown as '?', and a long value is cut.
#pragma once

#include <string>

namespace vpc {

// At most 40 bytes of `value`, cut where a character begins and then marked
// with "...", with every control character (below 20h, and 7Fh) as '?'.
std::string Quoted(const std::string& value);

}  // namespace vpc
