// How a value the user gave is quoted back in a message: a terminal obeys
// control characters, so they are shown as '?', and a long value is cut,
// so that no value can forge a line of its own or bury the message.
#pragma once

#include <string>

namespace vpc {

// At most 40 bytes of `value`, cut where a character begins and then marked
// with "...", with every control character (below 20h, and 7Fh) as '?'.
std::string Quoted(const std::string& value);

// A path as Quoted shows a value, but a long one loses its middle: its
// start says where it is, its end which file.
std::string QuotedPath(const std::string& path);

}  // namespace vpc
