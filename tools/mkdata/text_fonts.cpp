// The greetings font and the picture font: text-art letters, shaded.
#include "tools/mkdata/fonts.h"
#include "tools/mkdata/glyph_colours.h"
#include "tools/mkdata/glyph_designs.h"
#include "tools/mkdata/glyph_style.h"

namespace mkdata {
namespace {

constexpr GlyphStyle kGreetingsStyle{1, 2, 16, 16, 1, 1, 1};
constexpr GlyphStyle kPictureStyle{kPictureFontFirst, kPictureFontFirst + 1, kPictureFontFirst + 2,
                                   16, 3, 2, 2};
static_assert(kPictureFontFirst + 2 + 16 * 4 - 1 == kPictureFontLast);

}  // namespace

std::vector<Glyph> GreetingsFont() {
  std::vector<Glyph> font;
  for (const auto& [code, art] : GreetingsDesigns()) {
    font.push_back(ShadeGlyph(static_cast<uint8_t>(code), ParseArt(art), kGreetingsStyle));
  }
  return font;
}

Palette GreetingsPalette() {
  Palette p{};
  // A sunset from pale yellow through orange and red to violet.
  SetGlyphColours(p, kGreetingsStyle, {3, 2, 10}, {10, 4, 18},
                  {{63, 63, 42}, {63, 52, 8}, {63, 30, 0}, {58, 8, 12}, {48, 0, 42}, {30, 6, 58}});
  return p;
}

std::vector<Glyph> BigLetters(int scale, const GlyphStyle& style) {
  std::vector<Glyph> font;
  for (const auto& [code, art] : GreetingsDesigns()) {
    font.push_back(ShadeGlyph(static_cast<uint8_t>(code), ScaleSmooth(ParseArt(art), scale), style));
  }
  return font;
}

std::vector<Glyph> PictureFont() {
  std::vector<Glyph> font;
  for (const auto& [code, art] : PictureDesigns()) {
    font.push_back(ShadeGlyph(static_cast<uint8_t>(code), ScaleSmooth(ParseArt(art), 4), kPictureStyle));
  }
  return font;
}

void AddPictureFontColours(Palette& p) {
  // Chrome: sky blue into white above the horizon, brown into gold below.
  SetGlyphColours(p, kPictureStyle, {2, 2, 8}, {6, 4, 14},
                  {{16, 30, 63}, {40, 52, 63}, {63, 63, 63}, {30, 18, 6}, {52, 36, 12}, {63, 56, 30}});
}

}  // namespace mkdata
