#include "screenlib/fonts.h"

#include <cstring>

#include "screenlib/glyph_table.h"
#include "screenlib/palette.h"
#include "vpc/console.h"
#include "vpc/runtime.h"

namespace fonts {

void LoadFontPalette(const std::string& name) {
  const std::string fileName = name + ".000";
  const int handle = vpc::rt::OpenOrStop(fileName);
  palette::Palette256 colours;
  vpc::rt::ReadOrStop(handle, colours.data(), colours.size(), fileName);
  vpc::rt::CloseFile(handle);
  for (int i = 0; i < 256; ++i) {
    palette::SetDacColor(static_cast<uint8_t>(i), colours[i * 3], colours[i * 3 + 1],
                         colours[i * 3 + 2]);
  }
}

namespace digits {

GlyphTable Font;

void LoadFont(const std::string& name) { LoadGlyphFile(Font, name + ".001"); }
void FreeFont() { FreeGlyphs(Font); }
void DrawGlyph(uint16_t x, uint16_t y, uint8_t code) { DrawTableGlyph(Font, x, y, code); }
void DrawFontText(uint16_t x, uint16_t y, std::string_view text) {
  DrawTableText(Font, x, y, text);
}

void PlayDigitFrames() {
  struct Frame {
    const char* text;
    uint16_t x, y;
  };
  static constexpr Frame kFrames[] = {{"1", 110, 75}, {"2", 108, 75}, {"3", 105, 75},
                                      {"4", 116, 75}, {"5", 134, 75}, {"6", 147, 74},
                                      {"7", 149, 74}};
  palette::SetMode13h();
  LoadFontPalette("QWDFNT3");
  LoadFont("QWDFNT3");
  for (const Frame& frame : kFrames) {
    DrawFontText(frame.x, frame.y, frame.text);
    vpc::console::Delay(280);
  }
  FreeFont();
}

}  // namespace digits

namespace scroller {

GlyphTable Font;

void LoadFont(const std::string& name) {
  LoadGlyphFile(Font, name + ".001");
  Glyph& space = Font[' '];
  if (space.loaded) return;
  const Glyph& a = Font['A'];
  space.width = a.width;
  space.height = a.height;
  space.image = vpc::rt::GetMem(static_cast<uint32_t>(a.width) * a.height);
  std::memset(space.image, 0, static_cast<size_t>(a.width) * a.height);
  space.loaded = true;
}
void FreeFont() { FreeGlyphs(Font); }
void DrawGlyph(uint16_t x, uint16_t y, uint8_t code) { DrawTableGlyph(Font, x, y, code); }
void DrawFontText(uint16_t x, uint16_t y, std::string_view text) {
  DrawTableText(Font, x, y, text);
}

}  // namespace scroller

namespace picture {

GlyphTable Font;

void LoadFont(const std::string& name) { LoadGlyphFile(Font, name + ".FNT"); }
void FreeFont() { FreeGlyphs(Font); }
void DrawGlyph(uint16_t x, uint16_t y, uint8_t code) { DrawTableGlyph(Font, x, y, code); }
void DrawFontText(uint16_t x, uint16_t y, std::string_view text) {
  DrawTableText(Font, x, y, text);
}

}  // namespace picture

}  // namespace fonts
