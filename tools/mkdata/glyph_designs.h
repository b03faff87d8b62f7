// The letter shapes of the two text fonts, as text art.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace mkdata {

// The greetings font: "A" to "Z" and ";", 14 rows each.
const std::vector<std::pair<char, std::string_view>>& GreetingsDesigns();
// The picture font: "1" to "6", "A" and "B", 12 rows each, drawn enlarged.
const std::vector<std::pair<char, std::string_view>>& PictureDesigns();

}  // namespace mkdata
