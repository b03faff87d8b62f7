// The demo's three fonts: the greetings font (qwdfnt2), the font drawn over
// part two's picture (qwdfnt1, in that picture's colours) and the seven
// frames of part one's crash animation (qwdfnt3).
#pragma once

#include <vector>

#include "tools/mkdata/canvas.h"
#include "tools/mkdata/glyph.h"
#include "tools/mkdata/glyph_style.h"

namespace mkdata {

std::vector<Glyph> GreetingsFont();
Palette GreetingsPalette();
// The greetings letters enlarged and smoothed, in a picture's own colours.
std::vector<Glyph> BigLetters(int scale, const GlyphStyle& style);

// The picture font's colours lie at these entries of part two's picture.
inline constexpr int kPictureFontFirst = 160;
inline constexpr int kPictureFontLast = 225;
std::vector<Glyph> PictureFont();
void AddPictureFontColours(Palette& palette);

// Glyphs "1" to "7", each placed where the animation draws it.
std::vector<Glyph> DigitFrames();
Palette DigitPalette();

// Where the animation draws each frame; the frames are cut to start there.
struct FramePlace {
  char code;
  int x, y;
};
inline constexpr FramePlace kFramePlaces[7] = {{'1', 110, 75}, {'2', 108, 75}, {'3', 105, 75},
                                               {'4', 116, 75}, {'5', 134, 75}, {'6', 147, 74},
                                               {'7', 149, 74}};

}  // namespace mkdata
