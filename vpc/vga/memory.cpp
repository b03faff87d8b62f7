// The CPU's view of the planes at A000h.
#include "vpc/vga/registers.h"
#include "vpc/vga/vga.h"

namespace vpc {

using namespace vga_reg;

void Vga::PlanarWrite(uint16_t offset, uint8_t value) {
  uint8_t mask = seq_[kSeqMapMask] & 0x0F;
  uint32_t address = offset;
  if (seq_[kSeqMemoryMode] & kChain4) {
    // Chain-4: the two low address bits pick the plane.
    mask &= static_cast<uint8_t>(1 << (offset & 3));
    address = offset >> 2;
  } else if ((seq_[kSeqMemoryMode] & kOddEvenOff) == 0) {
    // Odd/even: even addresses go to planes 0 and 2, odd ones to 1 and 3.
    mask &= (offset & 1) ? 0x0A : 0x05;
    address = offset & ~1u;
  }
  uint8_t* cell = &planes_[address * 4];
  for (int p = 0; p < 4; ++p) {
    if (mask & (1 << p)) cell[p] = value;
  }
}

uint8_t Vga::PlanarRead(uint16_t offset) const {
  if (seq_[kSeqMemoryMode] & kChain4) return planes_[offset];
  int plane = gc_[kGcReadMap] & 0x03;
  uint32_t address = offset;
  if (gc_[kGcMode] & kOddEvenRead) {
    plane = (plane & 0x02) | (offset & 1);
    address = offset & ~1u;
  }
  return planes_[address * 4 + plane];
}

}  // namespace vpc
