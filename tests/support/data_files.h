// The data files part two reads, written small by the tests: a 256-colour
// PCX picture, a bitmap font (glyph file and palette) and MIDAS.CFG.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screenlib/palette.h"
#include "soundkit/config.h"

namespace part2_files {

// A 320 × 200 picture, pixel (x, y) = colour(x, y); `colours` in 6-bit
// values, written as the 8-bit bytes PCX files hold.
inline std::string Pcx(const std::function<uint8_t(int, int)>& colour,
                       const palette::Palette256& colours) {
  std::string f(128, '\0');
  f[0] = 10;  // ZSoft
  f[1] = 5;   // version
  f[2] = 1;   // run-length encoded
  f[3] = 8;   // bits a pixel
  f[8] = static_cast<char>(319 & 0xFF);
  f[9] = static_cast<char>(319 >> 8);
  f[10] = static_cast<char>(199);
  f[65] = 1;  // planes
  f[66] = static_cast<char>(320 & 0xFF);
  f[67] = static_cast<char>(320 >> 8);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320;) {
      const uint8_t v = colour(x, y);
      int run = 1;
      while (x + run < 320 && run < 63 && colour(x + run, y) == v) ++run;
      if (run > 1 || v >= 0xC0) f += static_cast<char>(0xC0 | run);
      f += static_cast<char>(v);
      x += run;
    }
  }
  f += static_cast<char>(12);
  for (uint8_t c : colours) f += static_cast<char>(c << 2);
  return f;
}

struct Glyph {
  uint8_t code, width, height;
  // Pixel (column, row) of the glyph; 0 is clear.
  std::function<uint8_t(int, int)> pixel;
};

// A glyph file: the 20-byte header, then one record a glyph.
inline std::string GlyphFile(const std::vector<Glyph>& glyphs) {
  std::string f(20, 'H');
  for (const Glyph& g : glyphs) {
    f += static_cast<char>(g.code);
    f += static_cast<char>(g.width);
    f += static_cast<char>(g.height);
    for (int r = 0; r < g.height; ++r) {
      for (int c = 0; c < g.width; ++c) f += static_cast<char>(g.pixel(c, r));
    }
  }
  return f;
}

// A font palette file: entry i as `colour(i)`.
inline std::string FontPalette(const std::function<std::array<uint8_t, 3>(int)>& colour) {
  std::string f;
  for (int i = 0; i < 256; ++i) {
    for (uint8_t v : colour(i)) f += static_cast<char>(v);
  }
  return f;
}

// The kit's configuration: find the card out.
inline std::string MidasConfig() {
  const auto bytes = soundkit::EncodeConfig(soundkit::SoundConfig{});
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace part2_files
