// Part two's scene: a TV studio. The big screen in the middle is where the
// music draws its glyphs; spotlight beams, speaker cones, bulbs and floor
// tiles are in the beat colour, black until the music flashes them.
#include <cmath>

#include "tools/mkdata/draw.h"
#include "tools/mkdata/fonts.h"
#include "tools/mkdata/glyph_colours.h"
#include "tools/mkdata/pictures.h"

namespace mkdata {
namespace {

constexpr int kWall = 1;  // 6 bands, dark to light
constexpr int kDosText = 7;
constexpr int kBezel = 10, kBezelLight = 11, kBezelDark = 12, kScreen = 14, kScanline = 15;
constexpr int kBox = 20, kBoxEdge = 21, kRim = 24, kCap = 25;
constexpr int kFloor = 30, kFloorLine = 31, kLamp = 34, kLampLight = 35;
constexpr int kSign = 40, kSignEdge = 41;
constexpr GlyphStyle kSignStyle{90, 91, 92, 16, 1, 1, 1};
constexpr int kFloorTop = 162;

void Wall(Canvas& c) {
  ShadeRect(c, 0, 0, 319, kFloorTop - 1, [](int, int y) {
    // Broad bands with a thin dark seam, like studio panels.
    if (y % 27 == 26) return kWall;
    return kWall + 1 + std::min(4, y / 34);
  });
}

void Beams(Canvas& c) {
  FillPolygon(c, {{4, 0}, {16, 0}, {96, 199}, {30, 199}}, kBeatColour);
  FillPolygon(c, {{304, 0}, {316, 0}, {290, 199}, {224, 199}}, kBeatColour);
  for (int x : {4, 304}) {
    FillRect(c, x - 2, 0, x + 13, 6, kLamp);
    FillRect(c, x, 5, x + 11, 7, kLampLight);
  }
}

void Floor(Canvas& c) {
  for (int y = kFloorTop; y < 200; ++y) {
    const int row = (y - kFloorTop) < 10 ? 0 : (y - kFloorTop) < 22 ? 1 : 2;
    const double spread = 1.0 + (y - kFloorTop) / 38.0;
    for (int x = 0; x < 320; ++x) {
      const int column = static_cast<int>(std::floor((x - 160) / (40.0 * spread)));
      const bool line = (y - kFloorTop) == 0 || (y - kFloorTop) == 10 || (y - kFloorTop) == 22;
      c.Put(x, y, line ? kFloorLine : ((row + column) % 2 == 0 ? kBeatColour : kFloor));
    }
  }
}

void Speaker(Canvas& c, int x0) {
  FillRect(c, x0, 66, x0 + 60, 160, kBoxEdge);
  FillRect(c, x0 + 2, 68, x0 + 58, 158, kBox);
  for (auto [cy, r] : {std::pair{90.0, 11.0}, std::pair{130.0, 20.0}}) {
    FillEllipse(c, x0 + 30.5, cy, r + 3, r + 3, kRim);
    FillEllipse(c, x0 + 30.5, cy, r, r, kBeatColour);
    FillEllipse(c, x0 + 30.5, cy, r / 3, r / 3, kCap);
  }
}

void Television(Canvas& c) {
  FillRect(c, 100, 10, 214, 160, kBezelDark);
  FillRect(c, 100, 10, 212, 158, kBezelLight);
  FillRect(c, 102, 12, 212, 158, kBezel);
  ShadeRect(c, 108, 17, 206, 153, [](int, int y) { return y % 2 ? kScanline : kScreen; });
  // Bulbs round the screen.
  for (int x = 106; x <= 206; x += 10) {
    FillRect(c, x, 13, x + 1, 14, kBeatColour);
    FillRect(c, x, 155, x + 1, 156, kBeatColour);
  }
  // Feet.
  FillRect(c, 118, 160, 130, 166, kBezelDark);
  FillRect(c, 184, 160, 196, 166, kBezelDark);
}

void OnAirSign(Canvas& c) {
  const std::vector<Glyph> letters = BigLetters(1, kSignStyle);
  const int w = TextWidth(letters, "ON AIR", 1, 7);
  FillRect(c, 22, 20, 22 + w + 9, 44, kSignEdge);
  FillRect(c, 24, 22, 22 + w + 7, 42, kSign);
  DrawText(c, letters, "ON AIR", 27, 24, 1, 7);
}

}  // namespace

Picture ScenePicture() {
  Picture pic;
  Palette& p = pic.palette;
  SetRamp(p, kWall, 6, {4, 2, 10}, {20, 10, 30});
  // Colour 7 is in no part of the picture: it is the grey that DOS writes
  // its messages in, which then stand out on the picture.
  p[kDosText] = {42, 42, 42};
  p[kBezel] = {30, 30, 36};
  p[kBezelLight] = {48, 48, 54};
  p[kBezelDark] = {12, 12, 16};
  p[kScreen] = {2, 4, 12};
  p[kScanline] = {4, 6, 16};
  p[kBox] = {10, 6, 4};
  p[kBoxEdge] = {24, 14, 8};
  p[kRim] = {34, 34, 38};
  p[kCap] = {14, 14, 16};
  p[kFloor] = {8, 4, 14};
  p[kFloorLine] = {18, 12, 26};
  p[kLamp] = {22, 22, 26};
  p[kLampLight] = {63, 60, 40};
  p[kSign] = {40, 0, 4};
  p[kSignEdge] = {63, 20, 10};
  SetGlyphColours(p, kSignStyle, {10, 0, 0}, {16, 0, 2},
                  {{63, 63, 50}, {63, 52, 20}, {63, 36, 10}});
  p[kBeatColour] = {63, 63, 63};  // the programs black it out and flash it
  AddPictureFontColours(p);
  Wall(pic.canvas);
  Beams(pic.canvas);
  Floor(pic.canvas);
  Speaker(pic.canvas, 14);
  Speaker(pic.canvas, 246);
  Television(pic.canvas);
  OnAirSign(pic.canvas);
  return pic;
}

}  // namespace mkdata
