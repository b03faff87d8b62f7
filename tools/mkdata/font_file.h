// The font files: a 768-byte palette file of 6-bit colours, and a glyph
// file (a 20-byte header, then a record a glyph: code, width, height,
// pixels).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/mkdata/canvas.h"
#include "tools/mkdata/glyph.h"

namespace mkdata {

// Code of the swatch records that bring a glyph file to its size: outside
// the codes 32..93 a font holds, so the loaders read past them.
inline constexpr uint8_t kSwatchCode = 127;

std::vector<uint8_t> PaletteFile(const Palette& palette);

// The glyph file at exactly `size` bytes: the glyphs, then swatch records
// showing the colours the glyphs use. Throws if the glyphs do not fit.
std::vector<uint8_t> GlyphFile(std::string_view title, const std::vector<Glyph>& glyphs,
                               uint32_t size);

}  // namespace mkdata
