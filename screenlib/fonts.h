// The demo's bitmap fonts: a palette file (".000") and a glyph file of
// 256-colour bitmaps, one a character code 32..93. Each font module of the
// programs holds one font at a time in a glyph table of its own; the three
// modules differ only in how they load.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fonts {

inline constexpr uint8_t kFirstCode = 32;  // space
inline constexpr uint8_t kLastCode = 93;   // "]"

struct Glyph {
  uint8_t* image = nullptr;  // width × height bytes, row after row; 0 is clear
  uint8_t width = 0;
  uint8_t height = 0;
  bool loaded = false;
};
struct GlyphTable {
  std::array<Glyph, kLastCode - kFirstCode + 1> glyphs;
  Glyph& operator[](uint8_t code) { return glyphs[code - kFirstCode]; }
  const Glyph& operator[](uint8_t code) const { return glyphs[code - kFirstCode]; }
};

// Sets DAC entries 0..255 from the first 768 bytes of name + ".000".
void LoadFontPalette(const std::string& name);

// Part one's digit animation font, read from name + ".001".
namespace digits {
extern GlyphTable Font;
void LoadFont(const std::string& name);
void FreeFont();
void DrawGlyph(uint16_t x, uint16_t y, uint8_t code);
void DrawFontText(uint16_t x, uint16_t y, std::string_view text);
// Glyphs "1" to "7" of QWDFNT3 drawn over each other, 280 ms apart.
void PlayDigitFrames();
}  // namespace digits

// Part two's greetings font, read from name + ".001"; a font without a
// space gets a blank one as large as "A".
namespace scroller {
extern GlyphTable Font;
void LoadFont(const std::string& name);
void FreeFont();
void DrawGlyph(uint16_t x, uint16_t y, uint8_t code);
void DrawFontText(uint16_t x, uint16_t y, std::string_view text);
}  // namespace scroller

// The font drawn over pictures, read from name + ".FNT".
namespace picture {
extern GlyphTable Font;
void LoadFont(const std::string& name);
void FreeFont();
void DrawGlyph(uint16_t x, uint16_t y, uint8_t code);
void DrawFontText(uint16_t x, uint16_t y, std::string_view text);
}  // namespace picture

}  // namespace fonts
