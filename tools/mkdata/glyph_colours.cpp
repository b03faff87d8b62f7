/*
 * Fills the palette entries that ShadeGlyph's pixels point to. Each band's colour is interpolated
 * between neighbouring stops, then stored in four lights at body_first + 4 × band + light; both
 * sides must keep this layout.
 */
#include "tools/mkdata/glyph_colours.h"

#include <algorithm>
#include <cmath>

namespace mkdata {

void SetGlyphColours(Palette& p, const GlyphStyle& style, Rgb outline, Rgb shadow,
                     const std::vector<Rgb>& stops) {
  p[style.outline] = outline;
  p[style.shadow] = shadow;
  for (int band = 0; band < style.bands; ++band) {
    const double t = style.bands > 1 ? static_cast<double>(band) / (style.bands - 1) : 0.0;
    const double at = t * (stops.size() - 1);
    // The last band lands exactly on the last stop; capping i makes it the end of the final pair
    // (f = 1) rather than a read past the list. At least two stops are needed.
    const size_t i = std::min(stops.size() - 2, static_cast<size_t>(at));
    const double f = at - i;
    const double r = stops[i].r + (stops[i + 1].r - stops[i].r) * f;
    const double g = stops[i].g + (stops[i + 1].g - stops[i].g) * f;
    const double b = stops[i].b + (stops[i + 1].b - stops[i].b) * f;
    // Shaded rim, side rim, face, lit rim.
    const double scale[4] = {0.5, 0.75, 1.0, 1.0};
    const double towards_white[4] = {0, 0, 0, 0.5};
    for (int light = 0; light < 4; ++light) {
      // Darkens first, then moves towards the 6-bit maximum of 63: a component of 40 becomes 20 in
      // the shaded rim and 52 in the lit one.
      auto v = [&](double c) {
        const double s = c * scale[light];
        return static_cast<uint8_t>(std::clamp(std::lround(s + (63 - s) * towards_white[light]), 0L, 63L));
      };
      p[style.body_first + 4 * band + light] = {v(r), v(g), v(b)};
    }
  }
}

}  // namespace mkdata
