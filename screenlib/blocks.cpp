/*
 * Copies and fills bytes at linear offsets, 320 to a row, and charges the time video memory takes.
 * OnSurface gives the number of bytes to write for a row, and zero skips it.
 */
#include <cstring>

#include "screenlib/surface.h"
#include "screenlib/video.h"

namespace video {

void PutBlock(uint16_t x, uint16_t y, const uint8_t* source, uint16_t width,
              uint16_t height) {
  uint8_t* screen = VgaScreen();
  uint32_t offset = 320u * y + x;
  for (uint16_t row = 0; row < height; ++row) {
    if (const uint32_t n = OnSurface(offset, width)) std::memcpy(screen + offset, source, n);
    // The source advances by the full width even when a row was cut or skipped, so later rows stay
    // aligned.
    source += width;
    offset += 320;
  }
  vpc::ChargeVideoBytes(static_cast<uint32_t>(width) * height);
}

void ZeroFill(uint8_t* buffer, uint16_t length) {
  std::memset(buffer, 0, length);
  ChargeIfVgaScreen(buffer, length);
}

void CopyWords(const uint8_t* source, uint8_t* destination, uint16_t length) {
  const uint16_t bytes = length & ~1u;  // whole words only
  std::memmove(destination, source, bytes);
  ChargeIfVgaScreen(destination, bytes);
  ChargeIfVgaScreen(source, bytes);
}

void FillBox(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour) {
  // Both corners are included: x1 = 10 and x2 = 19 give 10.
  const uint32_t width = static_cast<uint16_t>(x2 - x1 + 1);
  uint32_t offset = 320u * y1 + x1;
  // The 32-bit counter lets the loop end even when y2 is 65535.
  for (uint32_t y = y1; y <= y2; ++y) {
    if (const uint32_t n = OnSurface(offset, width)) std::memset(DrawTarget + offset, colour, n);
    offset += 320;
  }
  ChargeIfVgaScreen(DrawTarget, width * (y2 - y1 + 1u));
}

}  // namespace video
