// The VGA BIOS character sets, code page 437. The bitmaps are converted at
// build time from a Debian console font package; nothing of them is kept in
// the repository.
#pragma once

#include <cstdint>

namespace vpc {

// 256 glyphs of 16 rows, then 256 glyphs of 8 rows; one byte a row, the most
// significant bit the leftmost dot.
extern const uint8_t kRomFont8x16[256 * 16];
extern const uint8_t kRomFont8x8[256 * 8];

}  // namespace vpc
