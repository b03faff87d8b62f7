// Drawing on a canvas: filled shapes, thick lines, palette ramps, ordered
// dithering and font glyphs.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "tools/mkdata/canvas.h"
#include "tools/mkdata/glyph.h"

namespace mkdata {

// Colour of a pixel of a shaded shape, or -1 to leave it.
using Shader = std::function<int(int x, int y)>;

void FillRect(Canvas& c, int x0, int y0, int x1, int y1, uint8_t colour);  // inclusive
void ShadeRect(Canvas& c, int x0, int y0, int x1, int y1, const Shader& shade);
void FillEllipse(Canvas& c, double cx, double cy, double rx, double ry, uint8_t colour);
// `shade` receives the pixel and its position inside the ellipse, -1..1.
void ShadeEllipse(Canvas& c, double cx, double cy, double rx, double ry,
                  const std::function<int(int x, int y, double u, double v)>& shade);
void FillPolygon(Canvas& c, const std::vector<std::pair<double, double>>& points, uint8_t colour);
void ThickLine(Canvas& c, double x0, double y0, double x1, double y1, double radius,
               uint8_t colour);

// Palette entries first..first+count-1 from `from` to `to`, both included.
void SetRamp(Palette& p, int first, int count, Rgb from, Rgb to);

// A ramp position v (fractional) turned into a whole step with a 4 × 4
// ordered dither, so that smooth gradients need few colours.
int Dither(double v, int x, int y);

// A glyph with its top-left corner at (x, y), each pixel a scale × scale
// block; clear (0) pixels leave the canvas. `colour_offset` is added to
// every pixel, for a font whose colours sit elsewhere in the palette.
void DrawGlyph(Canvas& c, const Glyph& g, int x, int y, int scale = 1, int colour_offset = 0);
// Glyphs one after the other with a gap of `scale` pixels; a space
// advances by `space` pixels. Returns the width drawn.
int DrawText(Canvas& c, const std::vector<Glyph>& font, const char* text, int x, int y,
             int scale = 1, int space = 6, int colour_offset = 0);
int TextWidth(const std::vector<Glyph>& font, const char* text, int scale = 1, int space = 6);

}  // namespace mkdata
