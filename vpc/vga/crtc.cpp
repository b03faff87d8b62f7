// The CRT controller's register file.
#include "vpc/vga/vga.h"

namespace vpc {

uint8_t* Vga::crtc_index_for(uint16_t port) {
  // The CRTC answers at 3D4h/3D5h in colour and at 3B4h/3B5h in mono
  // emulation, chosen by bit 0 of the miscellaneous output register.
  const bool colour = (misc_ & 0x01) != 0;
  const bool at_colour = (port & 0xFFF0) == 0x3D0;
  return colour == at_colour ? &crtc_index_ : nullptr;
}

void Vga::CrtcWrite(uint8_t value) {
  if (crtc_index_ >= crtc_.size()) return;
  // With the protect bit of register 11h set, registers 0-7 are read only,
  // except the line compare bit 8 in the overflow register.
  if ((crtc_[0x11] & 0x80) && crtc_index_ <= 7) {
    if (crtc_index_ == 7) {
      crtc_[7] = static_cast<uint8_t>((crtc_[7] & ~0x10) | (value & 0x10));
    }
    return;
  }
  crtc_[crtc_index_] = value;
  // Totals, display ends, retrace positions and the overflow bits of all of
  // them decide the timing; the rest only the picture.
  if (crtc_index_ <= 0x07 || crtc_index_ == 0x09 ||
      (crtc_index_ >= 0x10 && crtc_index_ <= 0x12) || crtc_index_ == 0x15 ||
      crtc_index_ == 0x16) {
    TimingChanged();
  }
}

}  // namespace vpc
