// An 8-bit indexed picture with its palette: what the pictures are drawn
// on and what a glyph is cut from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkdata {

// 6-bit DAC intensities, as the VGA takes them.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};
using Palette = std::array<Rgb, 256>;

// Whether every entry is a DAC value, 0..63; the file writers refuse others.
inline bool IsSixBit(const Palette& palette) {
  for (const Rgb& c : palette) {
    if (c.r > 63 || c.g > 63 || c.b > 63) return false;
  }
  return true;
}

class Canvas {
 public:
  Canvas(int width, int height, uint8_t fill = 0)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  uint8_t At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  // Drawing outside the canvas is clipped.
  void Put(int x, int y, uint8_t colour) {
    if (Inside(x, y)) pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
  }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
};

}  // namespace mkdata
