// The 256 DAC colours as the beam meets them, scan line after scan line:
// the palette the frame began with, changed where the program wrote the DAC.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vpc {

// A DAC entry's new colour (0x00RRGGBB) and the first scan line showing it.
struct LineChange {
  int line;
  uint8_t index;
  uint32_t rgb;
};

// Six bits a component on the DAC, eight on the host.
inline uint32_t WidenDac(const uint8_t* rgb) {
  auto widen = [](uint32_t v) { return (v << 2) | (v >> 4); };
  return (widen(rgb[0]) << 16) | (widen(rgb[1]) << 8) | widen(rgb[2]);
}

class LinePalette {
 public:
  // `changes` in the order they were made (and so by line).
  LinePalette(const std::array<uint8_t, 768>& start, uint8_t pel_mask,
              const std::vector<LineChange>& changes)
      : mask_(pel_mask), changes_(changes) {
    for (int i = 0; i < 256; ++i) colours_[i] = WidenDac(&start[(i & mask_) * 3]);
  }

  // Applies the changes shown from `line` on; true when any was.
  bool AdvanceTo(int line) {
    bool changed = false;
    while (next_ < changes_.size() && changes_[next_].line <= line) {
      const LineChange& c = changes_[next_++];
      if (mask_ == 0xFF) {
        colours_[c.index] = c.rgb;
      } else {
        // The pel mask folds several pixel values onto one DAC entry.
        for (int i = 0; i < 256; ++i) {
          if ((i & mask_) == c.index) colours_[i] = c.rgb;
        }
      }
      changed = true;
    }
    return changed;
  }

  // The colour each pixel value shows as, after the pel mask.
  const uint32_t* colours() const { return colours_.data(); }

 private:
  uint8_t mask_;
  const std::vector<LineChange>& changes_;
  size_t next_ = 0;
  std::array<uint32_t, 256> colours_;
};

}  // namespace vpc
