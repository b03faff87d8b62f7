// A 256-colour PCX file (version 5, 8 bits, one plane, run-length encoded,
// palette at the end) of a canvas, brought to an exact size by the format's
// own freedom: single pixels written as runs of one, runs split in two.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkdata/canvas.h"

namespace mkdata {

inline constexpr uint32_t kPcxOverhead = 128 + 1 + 768;  // header, marker, palette

// The smallest encoding's size, to tune a picture against its file size.
uint32_t PcxNaturalSize(const Canvas& canvas);
// Throws when the picture's smallest encoding is larger than `size`.
std::vector<uint8_t> PcxFile(const Canvas& canvas, const Palette& palette, uint32_t size);

}  // namespace mkdata
