// The data files the programs read, written small by the tests: 256-colour
// PCX pictures, bitmap fonts (glyph file and palette) and MIDAS.CFG.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screenlib/palette.h"
#include "soundkit/config.h"

namespace data_files {

using Bytes = std::vector<uint8_t>;

// A PCX file field by field, so that a test can spoil any one of them. The
// defaults describe a 320 × 200 picture of 8 bits a pixel.
struct PcxFile {
  uint8_t manufacturer = 10, version = 5, bits = 8, planes = 1;
  uint16_t y_min = 0, x_max = 319, y_max = 199, bytes_per_line = 320;
  Bytes data;  // encoded rows
  bool marker = true;
  Bytes palette = Bytes(768, 0);  // as the file holds it: 8-bit values

  std::string Build() const {
    Bytes f(128, 0);
    f[0] = manufacturer;
    f[1] = version;
    f[2] = 1;  // run-length encoded
    f[3] = bits;
    auto word = [&f](int at, uint16_t v) {
      f[at] = v & 0xFF;
      f[at + 1] = v >> 8;
    };
    word(6, y_min);
    word(8, x_max);
    word(10, y_max);
    f[65] = planes;
    word(66, bytes_per_line);
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(marker ? 12 : 0);
    f.insert(f.end(), palette.begin(), palette.end());
    return std::string(f.begin(), f.end());
  }
};

// Rows of `width` bytes, byte (x, y) = colour(x, y), run-length encoded
// within each row in runs of at most `longest_run`; a byte at or above C0h
// always takes a run byte. With runs of 1, a picture of bytes below C0h is
// its own encoding.
inline Bytes EncodeRows(int width, int rows, const std::function<uint8_t(int, int)>& colour,
                        int longest_run = 63) {
  Bytes out;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width;) {
      const uint8_t v = colour(x, y);
      int run = 1;
      while (x + run < width && run < longest_run && colour(x + run, y) == v) ++run;
      if (run > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(v);
      x += run;
    }
  }
  return out;
}

// A 320 × 200 picture, pixel (x, y) = colour(x, y); `colours` in 6-bit
// values, written as the 8-bit bytes PCX files hold.
inline std::string Pcx(const std::function<uint8_t(int, int)>& colour,
                       const palette::Palette256& colours, int longest_run = 63) {
  PcxFile f;
  f.data = EncodeRows(320, 200, colour, longest_run);
  for (size_t i = 0; i < colours.size(); ++i) f.palette[i] = static_cast<uint8_t>(colours[i] << 2);
  return f.Build();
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

}  // namespace data_files
