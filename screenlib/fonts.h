// The demo's bitmap fonts: a palette file (".000") and a glyph file of
// 256-colour bitmaps, one a character code 32..93. The programs use three
// fonts, which differ only in how they load.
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
// One of the demo's fonts: one glyph a code, read from the font's name and
// the ending of its glyph file. Each font holds one set of glyphs at a time.
struct Font {
  const char* glyphFileEnding;  // ".001", ".FNT"
  // A font without a space gets a blank one as large as "A".
  bool blankSpaceLikeA;
  std::array<Glyph, kLastCode - kFirstCode + 1> glyphs{};

  Glyph& operator[](uint8_t code) { return glyphs[code - kFirstCode]; }
  const Glyph& operator[](uint8_t code) const { return glyphs[code - kFirstCode]; }

  void Load(const std::string& name);
  void Free();
  void DrawGlyph(uint16_t x, uint16_t y, uint8_t code) const;
  // A space is as wide as what follows it; at the end of the text or
  // before a character without a glyph it is 1.
  void DrawText(uint16_t x, uint16_t y, std::string_view text) const;
};

// Sets DAC entries 0..255 from the first 768 bytes of name + ".000".
void LoadFontPalette(const std::string& name);

extern Font Digits;    // part one's digit animation
extern Font Scroller;  // part two's greetings
extern Font Picture;   // drawn over pictures

// Glyphs "1" to "7" of QWDFNT3 drawn over each other, 280 ms apart.
void PlayDigitFrames();

}  // namespace fonts
