// The CRT controller's register file.
#include "vpc/vga/registers.h"
#include "vpc/vga_ports.h"
#include "vpc/vga/vga.h"

namespace vpc {

using namespace vga_reg;

uint8_t* Vga::crtc_index_for(uint16_t port) {
  // The CRTC answers at 3D4h/3D5h in colour and at 3B4h/3B5h in mono
  // emulation, chosen by bit 0 of the miscellaneous output register.
  const bool colour = (misc_ & port::kColourAddressing) != 0;
  const bool at_colour = port::IsColourPort(port);
  return colour == at_colour ? &crtc_index_ : nullptr;
}

void Vga::CrtcWrite(uint8_t value) {
  if (crtc_index_ >= crtc_.size()) return;
  // With the protect bit of register 11h set, registers 0-7 are read only,
  // except the line compare bit 8 in the overflow register.
  if ((crtc_[kVerticalRetraceEnd] & kWriteProtect) && crtc_index_ <= kOverflow) {
    if (crtc_index_ == kOverflow) {
      crtc_[kOverflow] = static_cast<uint8_t>((crtc_[kOverflow] & ~kLineCompareBit8) |
                                              (value & kLineCompareBit8));
    }
    return;
  }
  crtc_[crtc_index_] = value;
  // Totals, display ends, retrace positions and the overflow bits of all of
  // them decide the timing; the rest only the picture.
  if (crtc_index_ <= kOverflow || crtc_index_ == kMaxScanLine ||
      (crtc_index_ >= kVerticalRetraceStart && crtc_index_ <= kVerticalDisplayEnd) ||
      crtc_index_ == kVerticalBlankStart || crtc_index_ == kVerticalBlankEnd) {
    TimingChanged();
  }
}

}  // namespace vpc
