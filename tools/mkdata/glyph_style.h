// Turns a glyph's shape, drawn as text art, into a shaded bitmap: a
// vertical colour gradient, a bevel lit from the top left, a dark outline
// and a drop shadow.
#pragma once

#include <string_view>

#include "tools/mkdata/glyph.h"

namespace mkdata {

// A shape as text art: '#' is inside, anything else outside; rows are
// lines, all of the same length.
struct Shape {
  int width = 0, height = 0;
  std::vector<bool> inside;
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           inside[static_cast<size_t>(y) * width + x];
  }
};
Shape ParseArt(std::string_view art);
// Enlarged `scale` times with its stair steps rounded off.
Shape ScaleSmooth(const Shape& shape, int scale);

// The colours of a glyph style. The body colour of a pixel is
// body_first + 4 × band + light, band 0..bands-1 from top to bottom and
// light 0 (darkest) .. 3 (brightest).
struct GlyphStyle {
  uint8_t outline = 1;
  uint8_t shadow = 2;
  uint8_t body_first = 16;
  int bands = 16;
  int bevel = 1;           // width of the lit and shaded rim, pixels
  int outline_width = 1;
  int shadow_offset = 1;   // to the right and down
};

Glyph ShadeGlyph(uint8_t code, const Shape& shape, const GlyphStyle& style);

}  // namespace mkdata
