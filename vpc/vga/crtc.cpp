// The CRT controller's register file.
#include "vpc/vga/registers.h"
#include "vpc/vga_ports.h"
#include "vpc/vga/vga.h"

namespace vpc {

using namespace vga_reg;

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
