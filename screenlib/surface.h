// Inside the library: keeping writes on a 64000-byte surface. Coordinates
// off the surface are outside every caller's contract; cutting them here
// keeps a stray one from reaching past the buffer.
#pragma once

#include <algorithm>
#include <cstdint>

#include "screenlib/video.h"
#include "vpc/pc.h"

namespace video {

// How many of `length` bytes from `offset` lie on the surface.
inline uint32_t OnSurface(uint32_t offset, uint32_t length) {
  return offset >= kSurfaceBytes ? 0 : std::min(length, kSurfaceBytes - offset);
}

// Plain-pointer traffic to the frame buffer costs the PC's video memory time.
inline void ChargeIfVgaScreen(const uint8_t* surface, uint32_t bytes) {
  if (IsVgaScreen(surface)) vpc::ChargeVideoBytes(bytes);
}

}  // namespace video
