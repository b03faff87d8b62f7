/*
 * Lets snow settle on a word and a floor line, one grain at a time. The screen memory is the only
 * record of the scene: a grain moves down one row a step, erasing itself behind, and stops when
 * the pixel below it is not 0. Word, floor and landed grains thus all hold up later ones, so the
 * first two must be drawn before any grain falls.
 */
#include "effects/snowfall.h"

#include <cstdint>

#include "screenlib/palette.h"
#include "screenlib/video.h"
#include "rtl/console.h"

namespace snowfall {
namespace {

constexpr uint32_t kSteps = 1400000;
constexpr uint16_t kFirstColumn = 163;
constexpr uint8_t kGreyColours = 127;  // a grain's colour: 0..126
constexpr uint8_t kFloorColour = 40;
constexpr uint8_t kWordColour = 120;
constexpr uint16_t kFloorRow = 199;

// The same snowfall every run: a linear congruential generator that
// starts from the same seed each time, never from the clock.
constexpr uint32_t kSeed = 0;
uint32_t RandomState = kSeed;

uint16_t Random(uint16_t range) {
  // The state wraps modulo 2^32, and the high half of the product scales it to 0..range - 1. From
  // seed 0 with range 127, the states 1 and 134775814 give 0 and then 3.
  RandomState = RandomState * 134775813u + 1;
  return static_cast<uint16_t>((static_cast<uint64_t>(RandomState) * range) >> 32);
}

void Plot(uint16_t x, uint16_t y, uint8_t colour) {
  palette::PutPixelAt(x, y, colour, video::VgaScreen());
}
void Row(uint16_t y, uint16_t x1, uint16_t x2) {
  for (uint16_t x = x1; x <= x2; ++x) Plot(x, y, kWordColour);
}
void Column(uint16_t x, uint16_t y1, uint16_t y2) {
  for (uint16_t y = y1; y <= y2; ++y) Plot(x, y, kWordColour);
}
struct Point {
  uint16_t x, y;
};
template <size_t N>
void Pixels(const Point (&points)[N]) {
  for (const Point& p : points) Plot(p.x, p.y, kWordColour);
}

void DrawS() {
  Row(140, 90, 100);
  Pixels({{90, 141}, {89, 141}, {89, 142}, {88, 142}, {88, 143}, {87, 143}, {87, 144}, {86, 144}});
  Column(86, 144, 149);
  Pixels({{87, 149}, {87, 150}, {88, 150}, {88, 151}, {89, 151}, {89, 152}});
  Row(152, 90, 98);
  Pixels({{98, 153}, {99, 153}, {99, 154}, {100, 154}, {100, 155}, {101, 155}});
  Column(101, 155, 160);
  Pixels({{100, 160}, {100, 161}, {99, 161}, {99, 162}, {98, 162}, {98, 163}});
  Row(163, 89, 97);
  Pixels({{88, 163}, {88, 162}, {87, 162}, {87, 161}});
}

void DrawN() {
  Column(120, 140, 163);
  Column(140, 140, 163);
  // Every fifth row keeps the column of the row before, so 24 rows cross only 20 columns: k = 3
  // and k = 4 both give 123, and k = 23 ends at 139.
  for (uint16_t k = 0; k <= 23; ++k) Plot(120 + k - (k + 1) / 5, 140 + k, kWordColour);
}

void DrawO() {
  Row(140, 165, 175);
  Row(163, 165, 175);
  Column(160, 145, 158);
  Column(180, 145, 158);
  Pixels({{164, 141}, {163, 142}, {162, 143}, {161, 144}, {176, 141}, {177, 142},
          {178, 143}, {179, 144}, {161, 159}, {162, 160}, {163, 161}, {164, 162},
          {179, 159}, {178, 160}, {177, 161}, {176, 162}});
}

void DrawW() {
  Column(200, 140, 163);
  Column(220, 140, 163);
  for (uint16_t j = 0; j <= 9; ++j) Plot(201 + j, 162 - j, kWordColour);
  for (uint16_t j = 0; j <= 8; ++j) Plot(211 + j, 154 + j, kWordColour);
}

}  // namespace

void DrawSnowWord() {
  DrawS();
  DrawN();
  DrawO();
  DrawW();
}

void Snowfall() {
  palette::SetMode13h();
  // Colour k is grey (255 - k) div 4: 1 is white, higher numbers darker.
  for (int c = 0; c <= 255; ++c) {
    const uint8_t grey = static_cast<uint8_t>(c / 4);
    palette::SetDacColor(static_cast<uint8_t>(255 - c), grey, grey, grey);
  }
  // The loop has just made colour 0 white; it must be black, since 0 also marks an empty pixel.
  palette::SetDacColor(0, 0, 0, 0);

  RandomState = kSeed;
  uint16_t y = 0;
  for (uint16_t x = 0; x < video::kScreenWidth; ++x) Plot(x, kFloorRow, kFloorColour);
  DrawSnowWord();

  // Not paced by the display: it takes as long as the machine draws, plus
  // a short rest for every grain that lands.
  uint16_t x = kFirstColumn;
  for (uint32_t step = 0; step < kSteps; ++step) {
    // Drawn anew each step, so a grain flickers as it falls; one that lands with colour 0 leaves
    // nothing behind.
    const uint8_t colour = static_cast<uint8_t>(Random(kGreyColours));
    ++y;
    Plot(x, y - 1, 0);
    Plot(x, y, colour);
    // The floor in row 199 stops a grain at row 198 at the latest, so y + 1 stays on the screen.
    if (palette::GetPixelAt(x, y + 1, video::VgaScreen()) != 0) {
      rtl::console::Delay(2);
      x = Random(video::kScreenWidth);
      y = 0;
    }
  }
}

}  // namespace snowfall
