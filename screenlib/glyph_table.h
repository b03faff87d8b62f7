// Inside the library: loading, freeing and drawing one glyph table, shared
// by the font modules.
#pragma once

#include <string>
#include <string_view>

#include "screenlib/fonts.h"

namespace fonts {

void LoadGlyphFile(GlyphTable& font, const std::string& fileName);
void FreeGlyphs(GlyphTable& font);
void DrawTableGlyph(const GlyphTable& font, uint16_t x, uint16_t y, uint8_t code);
void DrawTableText(const GlyphTable& font, uint16_t x, uint16_t y, std::string_view text);

}  // namespace fonts
