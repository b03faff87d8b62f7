// Part one's crash animation, seven frames drawn over each other: a bomb
// is sketched, shaded and given a face, its fuse is lit and it goes BOOM.
#include <algorithm>
#include <cmath>

#include "tools/mkdata/draw.h"
#include "tools/mkdata/fonts.h"

namespace mkdata {
namespace {

constexpr int kBombRamp = 100;   // 16 shades, dark to light
constexpr int kBombShine = 116;
constexpr int kCap = 117;        // 4 greys
constexpr int kFuse = 121;       // 3 browns
constexpr int kSpark = 124;      // 8: white hot to dark red
constexpr int kBurst = 132;      // 16: yellow centre to red rim
constexpr int kEyeWhite = 148;
constexpr int kMouth = 150;
constexpr int kTeeth = 151;
constexpr int kInk = 255;        // black that covers what is under it
constexpr int kDosText = 7;

constexpr double kBombX = 128, kBombY = 94, kBombR = 17;

struct FrameSize {
  int width, height;
};
constexpr FrameSize kFrameSizes[7] = {{38, 40}, {40, 37}, {40, 34}, {56, 8},
                                      {40, 9},  {30, 13}, {66, 57}};

void Silhouette(Canvas& c) {
  FillEllipse(c, kBombX, 113.5, 14, 2, kBombRamp);
  FillEllipse(c, kBombX, kBombY, kBombR, kBombR, kBombRamp + 1);
}

void ShadedBomb(Canvas& c) {
  const double lx = -0.45, ly = -0.6, lz = 0.66;
  ShadeEllipse(c, kBombX, kBombY, kBombR, kBombR, [&](int x, int y, double u, double v) {
    const double w = std::sqrt(std::max(0.0, 1 - u * u - v * v));
    const double diffuse = std::max(0.0, u * lx + v * ly + w * lz);
    // Half-vector of the light and the viewer, for the shine.
    const double hx = lx, hy = ly, hz = lz + 1, hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    if ((u * hx + v * hy + w * hz) / hl > 0.985) return kBombShine;
    return kBombRamp + std::clamp(Dither(1 + diffuse * 14, x, y), 1, 15);
  });
}

void Face(Canvas& c) {
  // The cap the fuse sits in, on the bomb's upper right.
  FillPolygon(c, {{136, 80}, {142, 74.5}, {148, 80.5}, {142, 86}}, kCap + 1);
  FillPolygon(c, {{139, 77}, {142, 74.5}, {145, 77.5}, {142, 80}}, kCap + 3);
  ThickLine(c, 136.5, 80.5, 142.5, 86, 0.8, kCap);
  // Angry eyes under slanted brows, and a big grin.
  for (int side : {-1, 1}) {
    const double ex = kBombX + side * 6.5;
    FillEllipse(c, ex, 92, 4, 4.5, kEyeWhite);
    FillEllipse(c, ex + side * -1.2, 93, 1.8, 2.2, kInk);
    ThickLine(c, ex - 4.5 * side, 85.5, ex + 4 * side, 88.5, 1.1, kInk);
  }
  // The grin: the lower half of an ellipse, teeth on top.
  ShadeEllipse(c, kBombX, 98, 9.5, 6.5, [](int, int, double, double v) { return v < 0 ? -1 : kInk; });
  ShadeEllipse(c, kBombX, 98, 8, 5, [](int x, int y, double, double v) {
    if (v < 0) return -1;
    if (y <= 100) return x % 3 == 0 ? kInk : kTeeth;
    return kMouth;
  });
}

void Fuse(Canvas& c) {
  const double pts[][2] = {{144, 78.5}, {150, 76.5}, {156, 79.5}, {162, 77.5}, {168, 78.5}};
  for (int i = 0; i + 1 < 5; ++i) {
    ThickLine(c, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], 1.3, kFuse + (i % 2));
  }
  // A twisted cord: lighter flecks along it.
  for (int x = 145; x < 168; x += 3) c.Put(x, 77 + (x / 3) % 2, kFuse + 2);
}

void Spark(Canvas& c, double cx, double cy, double radius, int rays) {
  for (int i = 0; i < rays; ++i) {
    const double a = i * 2 * M_PI / rays + 0.2;
    const double r = radius * (i % 2 ? 0.6 : 1.0);
    ThickLine(c, cx, cy, cx + r * std::cos(a), cy + r * std::sin(a), 0.7, kSpark + 3 + (i % 2));
  }
  FillEllipse(c, cx, cy, radius * 0.35, radius * 0.35, kSpark + 1);
  c.Put(static_cast<int>(cx), static_cast<int>(cy), kSpark);
}

void Boom(Canvas& c) {
  const double cx = 181.5, cy = 102, rx = 32, ry = 27.5;
  std::vector<std::pair<double, double>> star;
  const int points = 16;
  for (int i = 0; i < 2 * points; ++i) {
    const double a = i * M_PI / points;
    const double r = i % 2 ? 0.68 : (i % 4 ? 0.92 : 1.0);
    star.push_back({cx + rx * r * std::cos(a), cy + ry * r * std::sin(a)});
  }
  FillPolygon(c, star, kInk);
  // Hot in the middle, red at the rim: shade what the star covers.
  for (int y = 74; y < 131; ++y) {
    for (int x = 149; x < 215; ++x) {
      if (!c.Inside(x, y) || c.At(x, y) != kInk) continue;
      const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
      const double d = std::sqrt(u * u + v * v);
      // One pixel of ink stays around the edge as an outline.
      bool edge = false;
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) edge |= c.Inside(x + i, y + j) && c.At(x + i, y + j) == 0;
      }
      if (!edge) c.Put(x, y, static_cast<uint8_t>(kBurst + std::clamp(Dither(d * 17 - 1, x, y), 0, 15)));
    }
  }
  const std::vector<Glyph> letters = GreetingsFont();
  const int w = TextWidth(letters, "BOOM");
  DrawText(c, letters, "BOOM", static_cast<int>(cx) - w / 2, static_cast<int>(cy) - 8);
}

Glyph Cut(const Canvas& c, const FramePlace& place, FrameSize size) {
  Glyph g;
  g.code = static_cast<uint8_t>(place.code);
  g.width = size.width;
  g.height = size.height;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) g.pixels.push_back(c.At(place.x + x, place.y + y));
  }
  return g;
}

}  // namespace

std::vector<Glyph> DigitFrames() {
  std::vector<Glyph> frames;
  for (int i = 0; i < 7; ++i) {
    Canvas c(320, 200);
    switch (i) {
      case 0: Silhouette(c); break;
      case 1: ShadedBomb(c); break;
      case 2: Face(c); break;
      case 3: Fuse(c); break;
      case 4: Spark(c, 168, 78.5, 4.5, 8); break;
      case 5:
        Spark(c, 168, 79, 7, 12);
        for (int k = 0; k < 6; ++k) c.Put(152 + 4 * k, 75 + (k * 5) % 11, kSpark + 2 + k % 3);
        break;
      case 6: Boom(c); break;
    }
    frames.push_back(Cut(c, kFramePlaces[i], kFrameSizes[i]));
  }
  return frames;
}

Palette DigitPalette() {
  // The greetings font's colours come first, for the BOOM.
  Palette p = GreetingsPalette();
  SetRamp(p, kBombRamp, 16, {2, 2, 6}, {26, 28, 40});
  p[kBombShine] = {58, 60, 63};
  SetRamp(p, kCap, 4, {16, 16, 18}, {58, 58, 60});
  SetRamp(p, kFuse, 3, {28, 16, 6}, {54, 40, 20});
  const Rgb spark[8] = {{63, 63, 63}, {63, 63, 40}, {63, 56, 10}, {63, 44, 0},
                        {63, 30, 0},  {60, 16, 0},  {50, 6, 0},   {36, 0, 0}};
  for (int i = 0; i < 8; ++i) p[kSpark + i] = spark[i];
  SetRamp(p, kBurst, 6, {63, 63, 36}, {63, 48, 0});
  SetRamp(p, kBurst + 6, 10, {63, 42, 0}, {44, 0, 0});
  p[kEyeWhite] = {60, 60, 63};
  p[kMouth] = {40, 0, 6};
  p[kTeeth] = {63, 63, 58};
  p[kInk] = {0, 0, 0};
  // Colour 7 is in no frame: it is the grey that DOS writes its messages
  // in, which then stand out on the black screen.
  p[kDosText] = {42, 42, 42};
  return p;
}

}  // namespace mkdata
