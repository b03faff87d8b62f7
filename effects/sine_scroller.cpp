#include "effects/sine_scroller.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "guard/escape_abort.h"
#include "screenlib/rounding.h"
#include "screenlib/video.h"
#include "vpc/pc.h"

namespace sine_scroller {

// The text runs out into 66 blanks, so the screen empties before it repeats.
const std::string_view WelcomeMessage =
    "Welcome to the Quimblewortian you have ever seen... It is the "
    "contribution of Mr.Vornex in Zundering 96 WILD DEMO Competition... "
    "Enjoy the next really Lame Part!!!      >-)"
    "                                                                  ";
const std::string_view TauntMessage =
    "Waiting for Something Different Sucker?????    "
    "Buhahahahahahahahahahahahahahahahahahahahahahahahahahahahahaha!!!!";

namespace {

constexpr int kStripRows = 23;
constexpr int kStripWidth = 320;
constexpr int kGlyphTopRow = 4;  // rows above and below the glyphs stay black
constexpr int kGlyphRows = 16;
constexpr int kShownColumns = 319;  // the entry column stays hidden
constexpr uint8_t kFirstColour = 32;
constexpr uint8_t kColourCycle = 60;

std::array<uint16_t, 256> WaveA{};
std::array<uint16_t, 91> WaveB{};
std::array<uint8_t, kStripRows * kStripWidth> ScrollStrip{};
std::array<uint16_t, kStripWidth> ColumnTops{};

void PlaceColumns(uint8_t phaseA, uint8_t phaseB) {
  for (uint16_t x = 0; x < kStripWidth; ++x) {
    ColumnTops[x] = static_cast<uint16_t>(
        (WaveA[(phaseA + x) % 255] + WaveB[(phaseB + x) % 90]) * 320 + x);
  }
}

// Moves the glyph rows one pixel left and lets glyph column `bit` of
// `code` enter at the right edge.
void FeedColumn(uint8_t code, uint8_t bit, uint16_t index) {
  uint8_t* glyphs = ScrollStrip.data() + kGlyphTopRow * kStripWidth;
  std::memmove(glyphs, glyphs + 1, kGlyphRows * kStripWidth);
  const uint8_t* glyph = video::RomFont + 16 * code;
  for (int r = 0; r < kGlyphRows; ++r) {
    const uint8_t lit = (glyph[r] >> bit) & 1;
    const uint8_t colour = static_cast<uint8_t>(bit + kFirstColour + r + index % kColourCycle);
    glyphs[r * kStripWidth + kStripWidth - 1] = static_cast<uint8_t>(lit * colour);
  }
}

// The strip's black margins cover what the previous frame left, as long
// as no column moves by more than three rows.
void ShowStrip() {
  uint8_t* screen = video::VgaScreen();
  for (int x = 0; x < kShownColumns; ++x) {
    for (int r = 0; r < kStripRows; ++r) {
      screen[ColumnTops[x] + 320 * r] = ScrollStrip[r * kStripWidth + x];
    }
  }
  vpc::ChargeVideoBytes(kShownColumns * kStripRows);
}

}  // namespace

void BuildScrollerTables(uint8_t multiplier) {
  video::SetVideoMode(0x13);
  video::SelectRomFont(6);
  for (int i = 0; i < 256; ++i) {
    WaveA[i] = rounding::Round(std::sin(multiplier * i * std::numbers::pi / 255) * 40) + 40;
  }
  for (int i = 0; i <= 90; ++i) {
    WaveB[i] = rounding::Round(std::sin(2 * i * std::numbers::pi / 90) * 10) + 10;
  }
  ScrollStrip.fill(0);
}

void RunScroller(std::string_view message, uint16_t frames, bool checkEscape) {
  uint8_t phaseA = 0;
  uint8_t phaseB = 0;
  uint8_t bit = 7;
  uint16_t index = 1;  // into the message, from 1
  uint8_t code = static_cast<uint8_t>(message[0]);
  for (uint16_t f = 0; f < frames; ++f) {
    if (checkEscape) escape_abort::CheckEscape();
    video::WaitRetrace();
    PlaceColumns(phaseA, phaseB);
    phaseA = static_cast<uint8_t>(phaseA % 255 + 2);
    phaseB = static_cast<uint8_t>(phaseB % 90 + 1);
    FeedColumn(code, bit, index);
    // The character changes as the count reaches 0, so every character
    // after the first enters with its bit 0 first, then bits 7 down to 1.
    bit = static_cast<uint8_t>(bit - 1) % 8;
    if (bit == 0) {
      index = static_cast<uint16_t>(index % message.size() + 1);
      code = static_cast<uint8_t>(message[index - 1]);
    }
    ShowStrip();
  }
}

void SineScroller() {
  BuildScrollerTables(2);
  RunScroller(WelcomeMessage, 1718, true);
}

}  // namespace sine_scroller
