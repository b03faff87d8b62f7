// One PNG showing every picture and every glyph the generator made, for a
// person to judge the look.
#pragma once

#include <string>

namespace mkdata {

// Throws when the file cannot be written.
void WriteContactSheet(const std::string& path);

}  // namespace mkdata
