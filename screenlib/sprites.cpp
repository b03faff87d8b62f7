/*
 * Keeps a table of sprites and draws them over a background that is copied back afterwards. For
 * each frame MoveSprite saves the old position, RestoreSpriteBackground repairs the rectangle
 * there, and DrawSprite paints at the new one.
 */
#include <cstring>

#include "screenlib/surface.h"
#include "screenlib/video.h"

namespace video {

std::array<SpriteRecord, 256> Sprites{};

SpriteRecord& SpriteSlot(uint8_t number) {
  return Sprites[static_cast<uint8_t>(number - 1)];
}

void MoveSprite(uint8_t slot, uint16_t x, uint16_t y) {
  SpriteRecord& s = SpriteSlot(slot);
  // A second move before the restore overwrites the position last drawn, and that picture would
  // stay on the surface.
  s.oldX = s.x;
  s.oldY = s.y;
  s.x = x;
  s.y = y;
}

void RestoreSpriteBackground(const uint8_t* source, uint8_t* destination,
                             uint8_t slot) {
  const SpriteRecord& s = SpriteSlot(slot);
  if (s.oldY >= kScreenHeight) return;
  uint32_t offset = RowOffset[s.oldY] + static_cast<uint32_t>(s.oldX);
  for (uint16_t row = 0; row < s.height; ++row) {
    // Only the surface's end cuts a row; one that passes column 319 continues on the next line.
    if (const uint32_t n = OnSurface(offset, s.width)) {
      std::memcpy(destination + offset, source + offset, n);
    }
    offset += 320;
  }
  ChargeIfVgaScreen(destination, static_cast<uint32_t>(s.width) * s.height);
}

void DrawSprite(uint8_t slot) {
  const SpriteRecord& s = SpriteSlot(slot);
  if (s.y >= kScreenHeight || s.image == nullptr) return;
  const uint8_t* image = s.image;
  const uint8_t clear = static_cast<uint8_t>(s.transparent);
  uint32_t offset = RowOffset[s.y] + static_cast<uint32_t>(s.x);
  for (uint16_t row = 0; row < s.height; ++row) {
    const uint32_t n = OnSurface(offset, s.width);
    uint8_t* out = n > 0 ? DrawTarget + offset : nullptr;
    // OR mode wins over transparency; image bytes of 0 then change nothing.
    if (s.orMode != 0) {
      for (uint32_t i = 0; i < n; ++i) out[i] |= image[i];
    } else if (s.transparent < 0) {
      if (n > 0) std::memcpy(out, image, n);
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        if (image[i] != clear) out[i] = image[i];
      }
    }
    // Steps by the full width even when the row was cut, so the next row starts on its own bytes.
    image += s.width;
    offset += 320;
  }
  ChargeIfVgaScreen(DrawTarget, static_cast<uint32_t>(s.width) * s.height);
}

}  // namespace video
