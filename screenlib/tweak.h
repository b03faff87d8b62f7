// Tweaked 256-colour VGA modes reprogrammed from mode 13h, most of them
// unchained (four planes, 256 KB), with a movable displayed window.
#pragma once

#include <array>
#include <cstdint>

namespace tweak {

struct TweakedMode {
  uint16_t count;   // CRTC pairs that follow
  uint16_t width;
  uint16_t height;
  uint16_t misc;    // miscellaneous output value, 0: leave it
  std::array<uint16_t, 17> registers;  // low byte index, high byte value
};
extern const std::array<TweakedMode, 16> TweakedModeTable;

// The chained 256 × 256 mode: entry 15 with chain-4 left on.
inline constexpr uint8_t kChained256 = 255;

extern uint16_t LogicalWidth;  // pixels a row of video memory
extern uint16_t ModeHeight;

// Mode 0..15 or 255; any other number is ignored.
void SetTweakedMode(uint8_t mode, uint16_t logicalWidth);
void SetStartAddress(uint16_t address);
// Callers wait for the retrace first, which also readies the attribute
// controller for an index.
void SetView(uint16_t x, uint16_t y);
// `width` a multiple of 4; x is used rounded down to one.
void PutPlanarBitmap(uint16_t x, uint16_t y, const uint8_t* bitmap, uint16_t width,
                     uint16_t height);

}  // namespace tweak
