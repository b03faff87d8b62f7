// Mode 13h, the DAC colour table and single pixels of a 320-wide surface.
#pragma once

#include <array>
#include <cstdint>

namespace palette {

// The 256 DAC entries in index order, red, green, blue, 6-bit intensities.
using Palette256 = std::array<uint8_t, 768>;

void SetMode13h();

void SetDacColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void SetDacPalette(const Palette256& colours);
void GetDacPalette(Palette256& colours);

// A pixel's place in the A000h window: a 16-bit offset, as on the PC.
inline uint16_t Offset13h(uint16_t x, uint16_t y) { return static_cast<uint16_t>(320 * y + x); }
void PutPixel13h(uint16_t x, uint16_t y, uint8_t colour);
// `surface` is byte 0 of a 64000-byte, 320-wide surface; y is 0..199.
void PutPixelAt(uint16_t x, uint16_t y, uint8_t colour, uint8_t* surface);
uint8_t GetPixelAt(uint16_t x, uint16_t y, const uint8_t* surface);

}  // namespace palette
