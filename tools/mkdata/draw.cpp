/*
 * Rasterizes shapes and text into a canvas of palette indices. The ellipse, polygon and line
 * routines test pixel centres, at (x + 0.5, y + 0.5), against fractional outlines, so shapes given
 * in the same coordinates line up. The plain rectangle and ellipse fills are their shaded versions
 * with a constant colour. Text is measured and drawn by two separate loops that must keep the same
 * advance rule.
 */
#include "tools/mkdata/draw.h"

#include <algorithm>
#include <cmath>

namespace mkdata {

void FillRect(Canvas& c, int x0, int y0, int x1, int y1, uint8_t colour) {
  ShadeRect(c, x0, y0, x1, y1, [colour](int, int) { return colour; });
}

void ShadeRect(Canvas& c, int x0, int y0, int x1, int y1, const Shader& shade) {
  // The loop limits are clipped first, so `shade` is called for pixels on the canvas only. A
  // rectangle whose ends are reversed draws nothing.
  for (int y = std::max(y0, 0); y <= std::min(y1, c.height() - 1); ++y) {
    for (int x = std::max(x0, 0); x <= std::min(x1, c.width() - 1); ++x) {
      const int colour = shade(x, y);
      if (colour >= 0) c.Put(x, y, static_cast<uint8_t>(colour));
    }
  }
}

void FillEllipse(Canvas& c, double cx, double cy, double rx, double ry, uint8_t colour) {
  ShadeEllipse(c, cx, cy, rx, ry, [colour](int, int, double, double) { return colour; });
}

void ShadeEllipse(Canvas& c, double cx, double cy, double rx, double ry,
                  const std::function<int(int x, int y, double u, double v)>& shade) {
  const int y0 = static_cast<int>(std::floor(cy - ry)), y1 = static_cast<int>(std::ceil(cy + ry));
  const int x0 = static_cast<int>(std::floor(cx - rx)), x1 = static_cast<int>(std::ceil(cx + rx));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // With cx 8 and rx 4, pixel 4 gives u = -0.875 and is tested further, while pixel 3 gives
      // -1.125 and falls outside; the middle row covers pixels 4 to 11. Both radii are divisors
      // and must not be zero.
      const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
      if (u * u + v * v > 1.0 || !c.Inside(x, y)) continue;
      const int colour = shade(x, y, u, v);
      if (colour >= 0) c.Put(x, y, static_cast<uint8_t>(colour));
    }
  }
}

void FillPolygon(Canvas& c, const std::vector<std::pair<double, double>>& points, uint8_t colour) {
  // Even-odd scanline fill, sampling at pixel centres.
  for (int y = 0; y < c.height(); ++y) {
    const double sy = y + 0.5;
    std::vector<double> crossings;
    for (size_t i = 0; i < points.size(); ++i) {
      const auto [ax, ay] = points[i];
      const auto [bx, by] = points[(i + 1) % points.size()];
      // Each edge owns its upper end but not its lower one. A corner where the outline passes on
      // downwards therefore counts once, crossings come in pairs, and a horizontal edge never gets
      // as far as the division by `by - ay`.
      if ((ay <= sy && by > sy) || (by <= sy && ay > sy)) {
        crossings.push_back(ax + (sy - ay) * (bx - ax) / (by - ay));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Starts at the first centre on or right of the left crossing and stops before the right
      // one. Crossings 2.3 and 5.5 fill pixels 2 to 4, so two polygons sharing an edge do not both
      // paint a pixel on it.
      for (int x = static_cast<int>(std::ceil(crossings[i] - 0.5));
           x + 0.5 < crossings[i + 1]; ++x) {
        c.Put(x, y, colour);
      }
    }
  }
}

void ThickLine(Canvas& c, double x0, double y0, double x1, double y1, double radius,
               uint8_t colour) {
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  const int minx = static_cast<int>(std::floor(std::min(x0, x1) - radius));
  const int maxx = static_cast<int>(std::ceil(std::max(x0, x1) + radius));
  const int miny = static_cast<int>(std::floor(std::min(y0, y1) - radius));
  const int maxy = static_cast<int>(std::ceil(std::max(y0, y1) + radius));
  for (int y = miny; y <= maxy; ++y) {
    for (int x = minx; x <= maxx; ++x) {
      const double px = x + 0.5 - x0, py = y + 0.5 - y0;
      // Position of the closest point on the segment, 0 at the start and 1 at the end. The clamp
      // gives the line round ends, and a segment of zero length becomes a dot instead of dividing
      // by zero.
      const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
      const double ex = px - t * dx, ey = py - t * dy;
      if (ex * ex + ey * ey <= radius * radius) c.Put(x, y, colour);
    }
  }
}

void SetRamp(Palette& p, int first, int count, Rgb from, Rgb to) {
  for (int i = 0; i < count; ++i) {
    // Dividing by count - 1 makes the last entry exactly `to`: four steps from 16 to 58 give 16,
    // 30, 44 and 58. A ramp of one entry takes `from`.
    const double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
    auto mix = [t](uint8_t a, uint8_t b) {
      return static_cast<uint8_t>(std::lround(a + (b - a) * t));
    };
    p[first + i] = {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
  }
}

int Dither(double v, int x, int y) {
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // The added threshold lies between 1/32 and 31/32, so a whole v comes back unchanged, while 3.25
  // becomes 4 on four pixels of every 4 × 4 block and 3 on the other twelve. The result can pass
  // the end of a ramp (15.5 gives 16 on half the pixels), so callers must clamp it.
  return static_cast<int>(std::floor(v + (kBayer[y & 3][x & 3] + 0.5) / 16.0));
}

void DrawGlyph(Canvas& c, const Glyph& g, int x, int y, int scale, int colour_offset) {
  for (int gy = 0; gy < g.height; ++gy) {
    for (int gx = 0; gx < g.width; ++gx) {
      const uint8_t p = g.At(gx, gy);
      // Tested before the offset is added, or clear pixels would be painted in the offset's
      // colour.
      if (p == 0) continue;
      for (int sy = 0; sy < scale; ++sy) {
        for (int sx = 0; sx < scale; ++sx) {
          c.Put(x + gx * scale + sx, y + gy * scale + sy, static_cast<uint8_t>(p + colour_offset));
        }
      }
    }
  }
}

int DrawText(Canvas& c, const std::vector<Glyph>& font, const char* text, int x, int y, int scale,
             int space, int colour_offset) {
  int pen = x;
  for (const char* s = text; *s; ++s) {
    const Glyph* g = FindGlyph(font, static_cast<uint8_t>(*s));
    // A character the font lacks advances like a space instead of stopping the text.
    if (*s == ' ' || g == nullptr) {
      pen += space * scale;
      continue;
    }
    DrawGlyph(c, *g, pen, y, scale, colour_offset);
    pen += (g->width + 1) * scale;
  }
  // Includes the gap after the last glyph: two glyphs 8 wide at scale 2 return 36.
  return pen - x;
}

int TextWidth(const std::vector<Glyph>& font, const char* text, int scale, int space) {
  int width = 0;
  for (const char* s = text; *s; ++s) {
    const Glyph* g = FindGlyph(font, static_cast<uint8_t>(*s));
    width += (*s == ' ' || g == nullptr) ? space * scale : (g->width + 1) * scale;
  }
  return width;
}

}  // namespace mkdata
