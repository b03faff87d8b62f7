// Part one's title: a synthwave sunset over a neon grid, the demo's name in
// large chrome letters.
#include <cmath>

#include "tools/mkdata/draw.h"
#include "tools/mkdata/fonts.h"
#include "tools/mkdata/glyph_colours.h"
#include "tools/mkdata/pictures.h"
#include "tools/mkdata/random.h"

namespace mkdata {
namespace {

// The sky takes palette entries 1 to 40, the sun 41 to 56, the stars 57 and 58. The whole picture
// shares one palette, so a longer ramp must not grow into the next range.
constexpr int kSky = 1, kSkyColours = 40;
constexpr int kSun = 41, kSunColours = 16;
constexpr int kStar = 57;
constexpr int kGround = 60, kGroundDark = 61, kGridCyan = 62, kGridPink = 63;
constexpr int kFarHills = 64, kNearHills = 65;
constexpr int kHorizon = 130;
constexpr GlyphStyle kTitleStyle{90, 91, 92, 16, 2, 1, 2};
constexpr GlyphStyle kSubtitleStyle{158, 159, 160, 16, 1, 1, 1};

void Sky(Canvas& c) {
  ShadeRect(c, 0, 0, 319, kHorizon - 1, [](int x, int y) {
    return kSky + std::min(kSkyColours - 1, Dither(y * (kSkyColours - 1.0) / (kHorizon - 1), x, y));
  });
  Random random(1996);
  for (int i = 0; i < 90; ++i) {
    const int x = random.Below(320), y = random.Below(70);
    c.Put(x, y, static_cast<uint8_t>(kStar + (i % 3 == 0)));
    if (i % 11 == 0) {  // a few twinkle as little crosses
      for (int d : {-1, 1}) {
        c.Put(x + d, y, kStar + 1);
        c.Put(x, y + d, kStar + 1);
      }
    }
  }
}

void Sun(Canvas& c) {
  const double cx = 160, cy = 112, r = 52;
  ShadeEllipse(c, cx, cy, r, r, [&](int x, int y, double, double v) {
    // Cut into slats that widen towards the horizon.
    const int from_middle = y - static_cast<int>(cy) + 14;
    if (from_middle > 0 && from_middle % 9 < from_middle / 9 + 1) return -1;
    return kSun + std::min(kSunColours - 1, Dither((v + 1) / 2 * (kSunColours - 1), x, y));
  });
}

void Hills(Canvas& c) {
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::pair<double, double>> outline = {{-1, kHorizon}};
    for (int x = -1; x <= 321; x += 4) {
      const double h = pass == 0 ? 14 + 9 * std::sin(x * 0.031) + 5 * std::sin(x * 0.117 + 1)
                                 : 7 + 6 * std::sin(x * 0.047 + 2) + 3 * std::sin(x * 0.21);
      // The clamp matters to the near hills alone, whose h could fall to 7 - 6 - 3 = -2; the far
      // ones bottom out at 14 - 9 - 5 = 0.
      outline.push_back({x, kHorizon - std::max(0.0, h)});
    }
    outline.push_back({321, kHorizon});
    FillPolygon(c, outline, pass == 0 ? kFarHills : kNearHills);
  }
}

void Grid(Canvas& c) {
  for (int y = kHorizon; y < 200; ++y) {
    // The 3 keeps the divisor above zero at the horizon: depth falls from 13.3 there to 0.56 in
    // row 199. A crossline is a row after which depth * 4 drops past a whole number, so rows 130
    // to 141 all are one, and the last is row 180.
    const double depth = 40.0 / (y - kHorizon + 3);  // distance of the floor row
    const bool crossline = std::floor(depth * 4) != std::floor((40.0 / (y - kHorizon + 4)) * 4);
    for (int x = 0; x < 320; ++x) {
      const double across = (x - 159.5) * depth / 40;  // floor coordinate sideways
      const double cell = across * 2.2;
      const double next = (x + 1 - 159.5) * depth / 40 * 2.2;
      uint8_t colour = (y - kHorizon) < 6 ? kGroundDark : kGround;
      if (crossline) colour = kGridPink;
      // Tested last, so cyan lies over pink where the lines cross. Column 159 is cyan in every
      // row, since x - 159.5 changes sign there.
      if (std::floor(cell) != std::floor(next)) colour = kGridCyan;
      c.Put(x, y, colour);
    }
  }
}

void Title(Canvas& c) {
  const std::vector<Glyph> big = BigLetters(3, kTitleStyle);
  const std::vector<Glyph> small = BigLetters(1, kSubtitleStyle);
  DrawText(c, small, "THE", (320 - TextWidth(small, "THE")) / 2, 3);
  DrawText(c, big, "QUIMBLE", (320 - TextWidth(big, "QUIMBLE")) / 2, 22);
  DrawText(c, big, "WORTIAN", (320 - TextWidth(big, "WORTIAN")) / 2, 72);
  const char* motto = "AS LAME AS POSSIBLE";
  DrawText(c, small, motto, (320 - TextWidth(small, motto)) / 2, 177);
}

}  // namespace

Picture TitleBackdrop() {
  Picture pic;
  Palette& p = pic.palette;
  // The three ramps must add up to kSkyColours: 14 + 14 + 12 = 40.
  SetRamp(p, kSky, 14, {1, 0, 8}, {18, 3, 30});
  SetRamp(p, kSky + 14, 14, {20, 3, 31}, {50, 10, 38});
  SetRamp(p, kSky + 28, 12, {52, 12, 36}, {63, 38, 14});
  SetRamp(p, kSun, kSunColours, {63, 62, 24}, {63, 14, 34});
  p[kStar] = {63, 63, 63};
  p[kStar + 1] = {36, 44, 63};
  p[kGround] = {14, 0, 22};
  p[kGroundDark] = {6, 0, 12};
  p[kGridCyan] = {0, 52, 63};
  p[kGridPink] = {63, 18, 52};
  p[kFarHills] = {22, 4, 30};
  p[kNearHills] = {10, 1, 18};
  SetGlyphColours(p, kTitleStyle, {2, 0, 6}, {8, 0, 14},
                  {{20, 34, 63}, {44, 54, 63}, {63, 63, 63}, {26, 12, 6}, {52, 34, 10}, {63, 58, 34}});
  SetGlyphColours(p, kSubtitleStyle, {2, 0, 6}, {6, 0, 10},
                  {{40, 63, 40}, {10, 56, 30}, {0, 40, 50}});
  // Painted back to front: the sun's disc reaches down to y = 164, and the grid has to come after
  // it to cover what lies below the horizon at 130.
  Sky(pic.canvas);
  Sun(pic.canvas);
  Hills(pic.canvas);
  Grid(pic.canvas);
  return pic;
}

Picture TitlePicture() {
  Picture pic = TitleBackdrop();
  Title(pic.canvas);
  return pic;
}

}  // namespace mkdata
