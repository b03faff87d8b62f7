// One line of ROM-font text scrolling left, every screen column lifted by
// two sine waves, glyph pixels coloured by row, column and character.
#pragma once

#include <cstdint>
#include <string_view>

namespace sine_scroller {

extern const std::string_view WelcomeMessage;
extern const std::string_view TauntMessage;

// The chain's scroller: wave multiplier 2, the welcome message, 1718 frames.
void SineScroller();

// Sets mode 13h and the 8 × 16 ROM font and builds the waves; `multiplier`
// sets how many half periods wave A has across its table.
void BuildScrollerTables(uint8_t multiplier);
void RunScroller(std::string_view message, uint16_t frames, bool checkEscape);

}  // namespace sine_scroller
