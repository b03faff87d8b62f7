/*
 * Draws text into DrawTarget from the font SelectRomFont chose, storing lit pixels only, so the
 * old background stays between the strokes.
 */
#include "screenlib/surface.h"
#include "screenlib/video.h"

namespace video {

void DrawRomText(std::string_view text, uint16_t x, uint16_t y, uint8_t colour) {
  const uint32_t h = RomFontKind == 3 ? 8 : 16;
  uint32_t drawn = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    const uint8_t* glyph = RomFont + h * static_cast<uint8_t>(text[i - 1]);
    for (uint32_t r = 0; r < h; ++r) {
      const uint32_t line = 320u * (y + r) + x + 8 * static_cast<uint32_t>(i);
      for (uint32_t k = 0; k < 8; ++k) {
        // Bit 7 is the leftmost pixel: a row of 0x81 lights columns 0 and 7.
        if ((glyph[r] >> (7 - k) & 1) && OnSurface(line + k, 1)) {
          DrawTarget[line + k] = colour;
          ++drawn;
        }
      }
    }
  }
  ChargeIfVgaScreen(DrawTarget, drawn);
}

}  // namespace video
