#include "part2/greetings_scroller.h"

#include <cmath>
#include <cstring>

#include "guard/escape_abort.h"
#include "part2/greetings_texts.h"
#include "screenlib/fonts.h"
#include "screenlib/palette.h"
#include "screenlib/rounding.h"
#include "screenlib/video.h"

namespace greetings {

Band GreetingsBand;
std::array<uint8_t, 256> BandWave;
ScrollCursor Cursor;

namespace {

constexpr char kFontName[] = "QWDFNT2";

// Index 0, and characters the font does not have, are cells without a glyph.
const fonts::Glyph* GlyphAt(std::string_view text, uint16_t index) {
  if (index == 0 || index > text.size()) return nullptr;
  const uint8_t code = static_cast<uint8_t>(text[index - 1]);
  if (code < fonts::kFirstCode || code > fonts::kLastCode) return nullptr;
  const fonts::Glyph& glyph = fonts::Scroller[code];
  return glyph.loaded ? &glyph : nullptr;
}

void ShiftBandLeft() {
  for (auto& row : GreetingsBand) {
    std::memmove(row.data(), row.data() + 2, kBandColumns - 2);
    row[kBandColumns - 2] = 0;
    row[kBandColumns - 1] = 0;
  }
}

void ShowBand(uint8_t phase) {
  video::PutBlock(0, BandWave[phase], GreetingsBand[0].data(), kBandColumns, kBandRows);
}

void ScrollText(const GreetingsText& greeting, uint16_t startIndex) {
  Cursor.index = startIndex;
  uint8_t phase = 0;
  for (auto& row : GreetingsBand) row.fill(0);
  for (uint16_t frame = 0; frame < greeting.frames; ++frame) {
    escape_abort::CheckEscapeFreeFont();
    ShiftBandLeft();
    AdvanceCursor(greeting.text);
    DrawCursorColumn(greeting.text, kBandColumns - 2);
    AdvanceCursor(greeting.text);
    DrawCursorColumn(greeting.text, kBandColumns - 1);
    // The copy starts as the retrace starts, so that it is done before
    // the beam reaches the band.
    video::WaitRetraceStart();
    ShowBand(phase);
    if (++phase == kBandPeriod) phase = 0;
  }
}

}  // namespace

void ComputeBandWave() {
  for (int i = 0; i < 256; ++i) {
    BandWave[i] = static_cast<uint8_t>(rounding::Round(std::sin(i * 5 * M_PI / 155) * 45) + 70);
  }
}

void AdvanceCursor(std::string_view text) {
  const fonts::Glyph* glyph = GlyphAt(text, Cursor.index);
  const int cell = (glyph ? glyph->width : 0) + 1;
  ++Cursor.column;
  if (Cursor.column <= cell) return;
  Cursor.column = 1;
  ++Cursor.index;
  if (Cursor.index > text.size()) Cursor.index = 1;
}

void DrawCursorColumn(std::string_view text, int bandColumn) {
  const fonts::Glyph* glyph = GlyphAt(text, Cursor.index);
  if (!glyph) return;
  for (auto& row : GreetingsBand) row[bandColumn] = 0;
  if (Cursor.column == glyph->width + 1) return;
  // A glyph taller than the glyph rows keeps its middle ones: centred, its
  // top rows fall above the band and its bottom rows on the rows kept blank.
  const int top = (kGlyphRows - glyph->height) / 2;
  for (int r = 0; r < glyph->height; ++r) {
    const int bandRow = top + r;
    if (bandRow < 0 || bandRow >= kGlyphRows) continue;
    GreetingsBand[bandRow][bandColumn] = glyph->image[r * glyph->width + Cursor.column - 1];
  }
}

void GreetingsScroller() {
  ComputeBandWave();
  palette::SetMode13h();
  fonts::LoadFontPalette(kFontName);
  fonts::Scroller.Load(kFontName);
  Cursor.column = 1;
  for (int k = 0; k < kTextCount; ++k) ScrollText(GreetingsTexts[k], k == 0 ? 1 : 0);
  fonts::Scroller.Free();
  video::SetVideoMode(3);
}

}  // namespace greetings
