// What the greetings scroller says, and for how many frames each text
// runs: a text shorter than its frames starts over, a longer one is cut.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace greetings {

inline constexpr int kTextCount = 5;

struct GreetingsText {
  std::string_view text;  // A to Z, space and ";" only
  uint16_t frames;
};
extern const std::array<GreetingsText, kTextCount> GreetingsTexts;

}  // namespace greetings
