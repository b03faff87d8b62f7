// Thanks and greetings in the large scroller font, running right to left
// through a 60-row band that bobs on a sine curve; ends in text mode 3.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace greetings {

inline constexpr int kBandRows = 60;
inline constexpr int kBandColumns = 320;
// Glyphs stand centred in the band's top rows; the rest stays blank, so
// the band leaves no trace when it moves.
inline constexpr int kGlyphRows = 50;
inline constexpr uint8_t kBandPeriod = 62;  // the phases of one bob

using Band = std::array<std::array<uint8_t, kBandColumns>, kBandRows>;
extern Band GreetingsBand;
// The screen row of the band's top, by phase.
extern std::array<uint8_t, 256> BandWave;
void ComputeBandWave();

struct ScrollCursor {
  uint16_t index = 0;   // the character, from 1; 0 is before the first
  uint16_t column = 0;  // within its cell, from 1; the glyph's width + 1 is the gap
};
extern ScrollCursor Cursor;

void AdvanceCursor(std::string_view text);
void DrawCursorColumn(std::string_view text, int bandColumn);

void GreetingsScroller();

}  // namespace greetings
