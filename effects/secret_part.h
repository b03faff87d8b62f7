// What the cheat menu's secret entry leads to: a taunting scroller, the
// picture dissolving into blocks, and a pretended format of the hard disks
// (text on the screen only) before the machine restarts.
#pragma once

#include <cstdint>

namespace secret_part {

[[noreturn]] void RealSecretPart();
// Turns the mode 13h screen into ever coarser blocks, 2 to 100 pixels.
void Mosaic();
// One pass: every s × s block takes the colour of its top-left pixel.
void MosaicPass(uint16_t s);
[[noreturn]] void FakeFormat();

}  // namespace secret_part
