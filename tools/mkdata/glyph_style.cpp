/*
 * Turns text art into shaded glyphs in up to three steps: parse the art into an inside/outside
 * mask, optionally enlarge the mask with smoothed edges, then colour it. Colouring depends on each
 * pixel's distance and direction to the nearest pixel of the other kind, which yields bevel,
 * outline and drop shadow from the mask alone. The results are palette indices, so the palette
 * must be filled for the same style.
 */
#include "tools/mkdata/glyph_style.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace mkdata {

Shape ParseArt(std::string_view art) {
  Shape shape;
  std::vector<std::string_view> rows;
  size_t start = 0;
  while (start < art.size()) {
    size_t end = art.find('\n', start);
    if (end == std::string_view::npos) end = art.size();
    // Empty lines are dropped, so art may begin or end with a line break. A blank row inside a
    // letter must be spelled out with characters other than '#'.
    if (end > start) rows.push_back(art.substr(start, end - start));
    start = end + 1;
  }
  if (rows.empty()) throw std::runtime_error("empty glyph art");
  shape.width = static_cast<int>(rows[0].size());
  shape.height = static_cast<int>(rows.size());
  for (std::string_view row : rows) {
    if (static_cast<int>(row.size()) != shape.width) {
      throw std::runtime_error("glyph art rows differ in length: \"" + std::string(row) + "\"");
    }
    for (char ch : row) shape.inside.push_back(ch == '#');
  }
  return shape;
}

Shape ScaleSmooth(const Shape& shape, int scale) {
  // Bilinear sampling of the 0/1 art cut at one half turns stair steps into
  // diagonals and rounds the corners a little.
  Shape out;
  out.width = shape.width * scale;
  out.height = shape.height * scale;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // Maps the centre of an output pixel back to art coordinates in which whole numbers are cell
      // centres. At scale 2 the first pixel gives -0.25, a blend of cells -1 and 0, so the art is
      // also sampled just outside its border.
      const double u = (x + 0.5) / scale - 0.5, v = (y + 0.5) / scale - 0.5;
      const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
      const double fx = u - x0, fy = v - y0;
      const double value = (1 - fx) * (1 - fy) * shape.At(x0, y0) + fx * (1 - fy) * shape.At(x0 + 1, y0) +
                           (1 - fx) * fy * shape.At(x0, y0 + 1) + fx * fy * shape.At(x0 + 1, y0 + 1);
      out.inside.push_back(value >= 0.5);
    }
  }
  return out;
}

namespace {

// The offset from (x, y) to the nearest pixel whose insideness is `want`,
// searched within `radius`; false when there is none.
bool Nearest(const Shape& s, int x, int y, bool want, int radius, int* dx, int* dy) {
  // The search covers a square, so a corner hit can be farther away than `radius`; callers needing
  // a round reach check the distance themselves. On a tie the first hit in row order stays, and
  // without a hit the outputs are left alone.
  double best = 1e9;
  for (int j = -radius; j <= radius; ++j) {
    for (int i = -radius; i <= radius; ++i) {
      if (s.At(x + i, y + j) != want) continue;
      const double d = i * i + j * j;
      if (d < best) {
        best = d;
        *dx = i;
        *dy = j;
      }
    }
  }
  return best < 1e9;
}

}  // namespace

Glyph ShadeGlyph(uint8_t code, const Shape& shape, const GlyphStyle& style) {
  const int pad = style.outline_width;
  Glyph g;
  g.code = code;
  // The shadow falls to the right and down, so its room is added on those sides only: a shape 10
  // wide with outline 1 and shadow 2 gives a glyph 14 wide.
  g.width = shape.width + 2 * pad + style.shadow_offset;
  g.height = shape.height + 2 * pad + style.shadow_offset;
  g.pixels.assign(static_cast<size_t>(g.width) * g.height, 0);
  auto inside = [&](int x, int y) { return shape.At(x - pad, y - pad); };
  auto covered = [&](int x, int y) {  // body or outline
    if (x < 0 || y < 0 || x >= g.width || y >= g.height) return false;
    if (inside(x, y)) return true;
    int dx = 0, dy = 0;
    if (!Nearest(shape, x - pad, y - pad, true, pad, &dx, &dy)) return false;
    // Trims the square search to a rounded outline. Width 1 allows a squared distance of 2, which
    // keeps diagonal neighbours; width 2 allows 5, which keeps (1, 2) but drops the corner (2, 2).
    return dx * dx + dy * dy <= (pad == 1 ? 2 : pad * pad + pad / 2);
  };
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      // Body wins over outline and outline over shadow; whatever none of them reaches stays 0, the
      // clear colour.
      uint8_t colour = 0;
      if (inside(x, y)) {
        // Splits the shape's height evenly: with 12 rows and 4 bands, row 5 falls in band 1 and
        // row 11 in band 3.
        const int band = std::min(style.bands - 1, (y - pad) * style.bands / shape.height);
        int light = 2;
        int dx = 0, dy = 0;
        // Outside pixels are searched one step further than the rim, so that
        // the rim is exactly `bevel` pixels wide.
        if (Nearest(shape, x - pad, y - pad, false, style.bevel, &dx, &dy)) {
          // Cosine of the angle between the way out of the shape and the upper left, where the
          // light comes from. An edge to the left gives 0.71 and is lit, one below gives -0.71 and
          // is shaded, and one to the upper right gives 0, the side rim.
          const double facing = -(dx + dy) / (std::sqrt(2.0) * std::sqrt(dx * dx + dy * dy));
          light = facing > 0.35 ? 3 : facing < -0.35 ? 0 : 1;
        }
        colour = static_cast<uint8_t>(style.body_first + 4 * band + light);
      } else if (covered(x, y)) {
        colour = style.outline;
      } else if (covered(x - style.shadow_offset, y - style.shadow_offset)) {
        colour = style.shadow;
      }
      g.pixels[static_cast<size_t>(y) * g.width + x] = colour;
    }
  }
  return g;
}

}  // namespace mkdata
