// One glyph of a font file: a character code and a small 256-colour bitmap,
// 0 being clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkdata {

struct Glyph {
  uint8_t code = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width × height, row after row

  uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline const Glyph* FindGlyph(const std::vector<Glyph>& font, uint8_t code) {
  for (const Glyph& g : font) {
    if (g.code == code) return &g;
  }
  return nullptr;
}

}  // namespace mkdata
