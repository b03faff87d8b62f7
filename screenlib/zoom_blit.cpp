/*
 * Scales a source rectangle into DrawTarget by nearest neighbour, mirrored when the corners are
 * given in reverse. ZoomBlit first turns the scale into per-column and per-row source steps, then
 * walks destination and source together, adding those steps.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "screenlib/rounding.h"
#include "screenlib/surface.h"
#include "screenlib/video.h"

namespace video {
namespace {

uint8_t WindowByte(const uint8_t* source, uint16_t offset) {
  return offset < kSurfaceBytes ? source[offset] : 0;
}

}  // namespace

void ZoomBlit(const uint8_t* source, uint16_t sourceWidth, uint16_t sourceHeight,
              uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  const int32_t w = std::abs(static_cast<int16_t>(x2 - x1)) + 1;
  const int32_t h = std::abs(static_cast<int16_t>(y2 - y1)) + 1;
  // Caps the loops at the sizes of dx and dy; a larger zoom shows only its first 320 columns and
  // 200 rows.
  const int32_t lastX = std::min(w - 1, kScreenWidth - 1);
  const int32_t lastY = std::min(h - 1, kScreenHeight - 1);
  const double stepX = static_cast<double>(sourceWidth) / w;
  const double stepY = static_cast<double>(sourceHeight) / h;
  // A cut-off row has not read its whole source line. For a 320-wide source zoomed to 640, 160
  // bytes were read and 160 are added to reach the next line.
  const int32_t extra =
      w >= kScreenWidth ? kScreenWidth - rounding::Round(320.0 * sourceWidth / w) : 0;

  std::array<uint16_t, kScreenWidth> dx;
  for (int32_t i = 0; i <= lastX; ++i) {
    // Differences of rounded positions keep the error from building up: width 80 zoomed to 160
    // steps 1, 0, 1, 0 and totals 80.
    dx[i] = static_cast<uint16_t>(rounding::Round((i + 1) * stepX) -
                                  rounding::Round(i * stepX));
  }
  // Held in 16 bits: the product can pass 32 bits for large source sizes,
  // so it is formed in 64 and only its low word kept.
  std::array<uint16_t, kScreenHeight> dy;
  for (int32_t j = 0; j <= lastY; ++j) {
    const int64_t rows = rounding::Round((j + 1) * stepY) - rounding::Round(j * stepY) - 1;
    // The row itself already advanced one source line, hence the 1 taken off above. Height 100
    // zoomed to 200 alternates 0 and minus one line; the negative value works through 16-bit wrap.
    dy[j] = static_cast<uint16_t>(rows * sourceWidth + extra);
  }

  const bool leftToRight = x2 > x1;
  const bool downwards = y2 > y1;
  const int32_t columnStep = leftToRight ? 1 : -1;
  const int32_t span = lastX + 1;
  // Undoes the columns just walked and moves one line: a span of 100 going right and down adds
  // 220.
  const int32_t rowStep = leftToRight ? (downwards ? 320 - span : -320 - span)
                                      : (downwards ? span + 320 : span - 320);
  const int32_t rowDirection = downwards ? 1 : -1;

  int32_t destination = 320 * y1 + x1;
  int32_t row = y1;
  uint16_t read = 0;  // wraps inside the source's 64 KB window
  for (int32_t j = 0; j <= lastY; ++j) {
    const bool drawn = row >= 0 && row < kScreenHeight;
    for (int32_t i = 0; i <= lastX; ++i) {
      // The unsigned cast also rejects negative positions. Skipped pixels still advance the
      // source, so the visible part stays aligned.
      if (drawn && static_cast<uint32_t>(destination) < kSurfaceBytes) {
        DrawTarget[destination] = WindowByte(source, read);
      }
      destination += columnStep;
      read = static_cast<uint16_t>(read + dx[i]);
    }
    destination += rowStep;
    read = static_cast<uint16_t>(read + dy[j]);
    row += rowDirection;
  }
  ChargeIfVgaScreen(DrawTarget, static_cast<uint32_t>(span) * (lastY + 1));
}

}  // namespace video
