#include "screenlib/glyph_table.h"

#include "screenlib/palette.h"
#include "vpc/runtime.h"

namespace fonts {
namespace {

constexpr uint32_t kHeaderBytes = 20;

bool InTable(uint8_t code) { return code >= kFirstCode && code <= kLastCode; }

// A record for a code the table has no entry for is read past, so that a
// truncated one still stops the program like any other short read.
void SkipBytes(int handle, uint32_t count, const std::string& fileName) {
  uint8_t scratch[256];
  while (count > 0) {
    const uint32_t n = count < sizeof scratch ? count : sizeof scratch;
    vpc::rt::ReadOrStop(handle, scratch, n, fileName);
    count -= n;
  }
}

uint8_t WidthOf(const GlyphTable& font, uint8_t code) {
  return InTable(code) ? font[code].width : 0;
}

}  // namespace

void LoadGlyphFile(GlyphTable& font, const std::string& fileName) {
  const int handle = vpc::rt::OpenOrStop(fileName);
  const uint32_t size = vpc::rt::FileSizeOrStop(handle, fileName);
  vpc::rt::SeekOrStop(handle, kHeaderBytes, fileName);
  uint32_t position = kHeaderBytes;
  while (position < size) {
    uint8_t record[3];
    vpc::rt::ReadOrStop(handle, record, sizeof record, fileName);
    const uint8_t code = record[0];
    const uint32_t bytes = static_cast<uint32_t>(record[1]) * record[2];
    position += sizeof record + bytes;
    if (!InTable(code)) {
      SkipBytes(handle, bytes, fileName);
      continue;
    }
    Glyph& glyph = font[code];
    // A later record for the same code replaces the earlier one.
    if (glyph.loaded) vpc::rt::FreeMem(glyph.image);
    glyph.image = vpc::rt::GetMem(bytes);
    glyph.width = record[1];
    glyph.height = record[2];
    glyph.loaded = true;
    vpc::rt::ReadOrStop(handle, glyph.image, bytes, fileName);
  }
  vpc::rt::CloseFile(handle);
}

void FreeGlyphs(GlyphTable& font) {
  for (Glyph& glyph : font.glyphs) {
    if (!glyph.loaded) continue;
    vpc::rt::FreeMem(glyph.image);
    glyph = Glyph{};
  }
}

void DrawTableGlyph(const GlyphTable& font, uint16_t x, uint16_t y, uint8_t code) {
  if (!InTable(code) || !font[code].loaded) return;
  const Glyph& glyph = font[code];
  for (uint16_t i = 0; i < glyph.height; ++i) {
    for (uint16_t j = 0; j < glyph.width; ++j) {
      const uint8_t p = glyph.image[i * glyph.width + j];
      if (p != 0) {
        palette::PutPixel13h(static_cast<uint16_t>(x + j), static_cast<uint16_t>(y + i), p);
      }
    }
  }
}

void DrawTableText(const GlyphTable& font, uint16_t x, uint16_t y, std::string_view text) {
  uint16_t pen = x;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (!InTable(c)) continue;
    if (c == ' ') {
      // A space is as wide as what follows it; at the end of the string or
      // before a character without a glyph it is 1.
      const uint8_t next = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
      pen = static_cast<uint16_t>(pen + WidthOf(font, next) + 1);
      continue;
    }
    DrawTableGlyph(font, pen, y, c);
    pen = static_cast<uint16_t>(pen + WidthOf(font, c) + 1);
  }
}

}  // namespace fonts
