// Part one's second picture: a smug smiley in sunglasses on a sunburst.
#include <cmath>

#include "tools/mkdata/draw.h"
#include "tools/mkdata/fonts.h"
#include "tools/mkdata/glyph_colours.h"
#include "tools/mkdata/pictures.h"

namespace mkdata {
namespace {

constexpr int kRays = 1;        // 4 rings × 2 ray colours
constexpr int kFace = 20, kFaceColours = 24;
constexpr int kGlasses = 44, kGlassShine = 45, kGlassRim = 46;
constexpr int kMouth = 47, kTongue = 48, kTeeth = 49;
constexpr GlyphStyle kSloganStyle{98, 99, 100, 16, 1, 1, 2};
constexpr double kFaceX = 160, kFaceY = 84, kFaceR = 62;

void Sunburst(Canvas& c) {
  ShadeRect(c, 0, 0, 319, 199, [](int x, int y) {
    const double dx = x + 0.5 - kFaceX, dy = y + 0.5 - kFaceY;
    const double angle = std::atan2(dy, dx) + M_PI;
    // Twenty-four wedges of 15 degrees, alternately 0 and 1. Their number must stay even, or two
    // alike would meet at the seam where the angle wraps.
    const int ray = static_cast<int>(angle / (2 * M_PI) * 24) % 2;
    // Rings are 48 pixels deep. The farthest corner is about 197 pixels away, which would make
    // ring 4 and an entry past the eight ray colours; the min holds it at 3.
    const int ring = std::min(3, static_cast<int>(std::sqrt(dx * dx + dy * dy) / 48));
    return kRays + 2 * ring + ray;
  });
}

void Face(Canvas& c) {
  const double lx = -0.5, ly = -0.55, lz = 0.67;
  ShadeEllipse(c, kFaceX + 5, kFaceY + 6, kFaceR, kFaceR, [](int, int, double, double) { return kRays + 7; });
  ShadeEllipse(c, kFaceX, kFaceY, kFaceR, kFaceR, [&](int x, int y, double u, double v) {
    // Treats the disc as the front of a ball, w being the surface's height towards the viewer. The
    // max keeps a rim point with u * u + v * v just over 1 from asking for the root of a negative
    // number.
    const double w = std::sqrt(std::max(0.0, 1 - u * u - v * v));
    const double light = std::max(0.0, u * lx + v * ly + w * lz);
    return kFace + std::clamp(Dither(light * (kFaceColours - 1), x, y), 0, kFaceColours - 1);
  });
}

void Sunglasses(Canvas& c) {
  ThickLine(c, kFaceX - 56, kFaceY - 22, kFaceX + 56, kFaceY - 22, 2.5, kGlassRim);
  for (int side : {-1, 1}) {
    const double cx = kFaceX + side * 26;
    FillPolygon(c, {{cx - 24, kFaceY - 24}, {cx + 24, kFaceY - 24}, {cx + 20, kFaceY - 4},
                    {cx + 8, kFaceY + 2}, {cx - 8, kFaceY + 2}, {cx - 20, kFaceY - 4}},
                kGlasses);
    ThickLine(c, cx - 16, kFaceY - 10, cx - 8, kFaceY - 20, 1.6, kGlassShine);
    ThickLine(c, cx - 10, kFaceY - 6, cx - 5, kFaceY - 12, 1.0, kGlassShine);
  }
  // One lens ends at x = 158 and the other begins at 162; this bridge, 157 to 163, closes the gap.
  FillRect(c, static_cast<int>(kFaceX) - 3, static_cast<int>(kFaceY) - 24,
           static_cast<int>(kFaceX) + 3, static_cast<int>(kFaceY) - 19, kGlasses);
}

void Grin(Canvas& c) {
  // A lopsided smirk: the lower part of an ellipse, tilted up to one side.
  ShadeEllipse(c, kFaceX + 4, kFaceY + 22, 36, 22, [](int x, int y, double, double v) {
    // Raises the mouth's upper edge to the right: at x = 200 the tilt is 4.8, so the edge lies at
    // y = 103.2, against 108 at the face's middle.
    const double tilt = (x - kFaceX) * 0.12;
    if (y < kFaceY + 24 - tilt) return -1;
    if (v > 0.78) return kTongue + 0;
    if (y < kFaceY + 30 - tilt) return (x % 7 == 0) ? kMouth : kTeeth;
    return v > 0.55 && x > kFaceX ? kTongue : kMouth;
  });
}

}  // namespace

Picture ZoomPicture() {
  Picture pic;
  Palette& p = pic.palette;
  const Rgb rays[8] = {{63, 44, 0},  {63, 56, 18}, {58, 30, 0}, {63, 46, 10},
                       {50, 18, 4},  {60, 36, 6},  {40, 10, 8}, {52, 24, 6}};
  // Sunburst picks entry kRays + 2 * ring + ray, so the table must stay in pairs, innermost ring
  // first.
  for (int i = 0; i < 8; ++i) p[kRays + i] = rays[i];
  SetRamp(p, kFace, 8, {34, 16, 0}, {52, 36, 0});
  SetRamp(p, kFace + 8, 16, {54, 40, 0}, {63, 63, 40});
  p[kGlasses] = {2, 2, 6};
  p[kGlassShine] = {40, 48, 63};
  p[kGlassRim] = {8, 8, 12};
  p[kMouth] = {24, 0, 4};
  p[kTongue] = {58, 16, 24};
  p[kTeeth] = {63, 63, 60};
  SetGlyphColours(p, kSloganStyle, {6, 0, 8}, {20, 6, 4},
                  {{63, 50, 63}, {63, 16, 48}, {40, 0, 48}, {16, 0, 40}});
  Sunburst(pic.canvas);
  Face(pic.canvas);
  Sunglasses(pic.canvas);
  Grin(pic.canvas);
  const std::vector<Glyph> letters = BigLetters(2, kSloganStyle);
  const char* slogan = "TOTALLY LAME";
  // The closing 1 and 12 must be the same in both calls, or the width measured is not the width
  // drawn and the slogan slips off centre.
  DrawText(pic.canvas, letters, slogan, (320 - TextWidth(letters, slogan, 1, 12)) / 2, 158, 1, 12);
  return pic;
}

}  // namespace mkdata
