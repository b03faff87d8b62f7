#include "screenlib/fonts.h"

#include <algorithm>
#include <cstring>

#include "screenlib/palette.h"
#include "screenlib/video.h"
#include "rtl/console.h"
#include "rtl/runtime.h"
#include "vpc/pc.h"

namespace fonts {

Font Digits{".001", false, {}};
Font Scroller{".001", true, {}};
Font Picture{".FNT", false, {}};

namespace {

constexpr uint32_t kHeaderBytes = 20;

bool InTable(uint8_t code) { return code >= kFirstCode && code <= kLastCode; }

// A record for a code the table has no entry for is read past, so that a
// truncated one still stops the program like any other short read.
void SkipBytes(int handle, uint32_t count, const std::string& fileName) {
  uint8_t scratch[256];
  while (count > 0) {
    const uint32_t n = count < sizeof scratch ? count : sizeof scratch;
    rtl::ReadOrStop(handle, scratch, n, fileName);
    count -= n;
  }
}

uint8_t WidthOf(const Font& font, uint8_t code) {
  return InTable(code) ? font[code].width : 0;
}

void ReadGlyphFile(Font& font, const std::string& fileName) {
  const int handle = rtl::OpenOrStop(fileName);
  const uint32_t size = rtl::FileSizeOrStop(handle, fileName);
  rtl::SeekOrStop(handle, kHeaderBytes, fileName);
  uint32_t position = kHeaderBytes;
  while (position < size) {
    uint8_t record[3];
    rtl::ReadOrStop(handle, record, sizeof record, fileName);
    const uint8_t code = record[0];
    const uint32_t bytes = static_cast<uint32_t>(record[1]) * record[2];
    position += sizeof record + bytes;
    if (!InTable(code)) {
      SkipBytes(handle, bytes, fileName);
      continue;
    }
    Glyph& glyph = font[code];
    // A later record for the same code replaces the earlier one.
    if (glyph.loaded) rtl::FreeMem(glyph.image);
    glyph.image = rtl::GetMem(bytes);
    glyph.width = record[1];
    glyph.height = record[2];
    glyph.loaded = true;
    rtl::ReadOrStop(handle, glyph.image, bytes, fileName);
  }
  rtl::CloseFile(handle);
}

void AddBlankSpaceLikeA(Font& font) {
  Glyph& space = font[' '];
  if (space.loaded) return;
  const Glyph& a = font['A'];
  space.width = a.width;
  space.height = a.height;
  space.image = rtl::GetMem(static_cast<uint32_t>(a.width) * a.height);
  std::memset(space.image, 0, static_cast<size_t>(a.width) * a.height);
  space.loaded = true;
}

}  // namespace

void LoadFontPalette(const std::string& name) {
  const std::string fileName = name + ".000";
  const int handle = rtl::OpenOrStop(fileName);
  palette::Palette256 colours;
  rtl::ReadOrStop(handle, colours.data(), colours.size(), fileName);
  rtl::CloseFile(handle);
  for (int i = 0; i < 256; ++i) {
    palette::SetDacColor(static_cast<uint8_t>(i), colours[i * 3], colours[i * 3 + 1],
                         colours[i * 3 + 2]);
  }
}

void Font::Load(const std::string& name) {
  ReadGlyphFile(*this, name + glyphFileEnding);
  if (blankSpaceLikeA) AddBlankSpaceLikeA(*this);
}

void Font::Free() {
  for (Glyph& glyph : glyphs) {
    if (!glyph.loaded) continue;
    rtl::FreeMem(glyph.image);
    glyph = Glyph{};
  }
}

void Font::DrawGlyph(uint16_t x, uint16_t y, uint8_t code) const {
  if (!InTable(code) || !(*this)[code].loaded) return;
  const Glyph& glyph = (*this)[code];
  auto each_pixel = [&](auto put) {
    for (uint16_t i = 0; i < glyph.height; ++i) {
      for (uint16_t j = 0; j < glyph.width; ++j) {
        const uint8_t p = glyph.image[i * glyph.width + j];
        if (p != 0) put(static_cast<uint16_t>(x + j), static_cast<uint16_t>(y + i), p);
      }
    }
  };
  // Each pixel costs the video memory's time. When no frame ends while a
  // glyph is drawn, that time is charged at once and the pixels go
  // straight in; otherwise they go one by one, so that the frame shows
  // the glyph as far as it got.
  const size_t size = static_cast<size_t>(glyph.width) * glyph.height;
  const auto opaque = static_cast<uint32_t>(size - std::count(glyph.image, glyph.image + size, 0));
  if (!vpc::ChargeVideoBytesIfNothingHappens(opaque)) return each_pixel(palette::PutPixel13h);
  uint8_t* screen = video::VgaScreen();
  for (uint16_t i = 0; i < glyph.height; ++i) {
    const uint8_t* row = glyph.image + i * glyph.width;
    const uint16_t start = palette::Offset13h(x, static_cast<uint16_t>(y + i));
    if (start + glyph.width > 65536) {
      // A row that runs off the window's end goes on at its start.
      for (uint16_t j = 0; j < glyph.width; ++j) {
        if (row[j] != 0) screen[static_cast<uint16_t>(start + j)] = row[j];
      }
      continue;
    }
    uint8_t* to = screen + start;
    for (uint16_t j = 0; j < glyph.width; ++j) to[j] = row[j] != 0 ? row[j] : to[j];
  }
}

void Font::DrawText(uint16_t x, uint16_t y, std::string_view text) const {
  uint16_t pen = x;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (!InTable(c)) continue;
    if (c == ' ') {
      const uint8_t next = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
      pen = static_cast<uint16_t>(pen + WidthOf(*this, next) + 1);
      continue;
    }
    DrawGlyph(pen, y, c);
    pen = static_cast<uint16_t>(pen + WidthOf(*this, c) + 1);
  }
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
  Digits.Load("QWDFNT3");
  for (const Frame& frame : kFrames) {
    Digits.DrawText(frame.x, frame.y, frame.text);
    rtl::console::Delay(280);
  }
  Digits.Free();
}

}  // namespace fonts
