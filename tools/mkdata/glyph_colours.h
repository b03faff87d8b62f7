// The colours a shaded glyph style takes: bands of a vertical gradient,
// each in four lights, after an outline and a shadow colour.
#pragma once

#include <vector>

#include "tools/mkdata/canvas.h"
#include "tools/mkdata/glyph_style.h"

namespace mkdata {

// Fills outline, shadow and the style's bands × 4 body entries; the bands
// run through `stops` from top to bottom.
void SetGlyphColours(Palette& p, const GlyphStyle& style, Rgb outline, Rgb shadow,
                     const std::vector<Rgb>& stops);

}  // namespace mkdata
