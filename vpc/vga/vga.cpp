// The VGA's I/O ports: each register file behind its index/data pair.
#include "vpc/vga/vga.h"

namespace vpc {

Vga::Vga()
    : planes_(4 * kPlaneBytes), text_(kTextBytes), font_(kFontBytes) {}

uint8_t Vga::In(uint16_t port, uint64_t now) {
  switch (port) {
    case 0x3C0:
      return ac_index_;
    case 0x3C1:
      return (ac_index_ & 0x1F) < ac_.size() ? ac_[ac_index_ & 0x1F] : 0xFF;
    case 0x3C4:
      return seq_index_;
    case 0x3C5:
      return seq_index_ < seq_.size() ? seq_[seq_index_] : 0xFF;
    case 0x3C6:
      return pel_mask_;
    case 0x3C7:
      return dac_reading_ ? 0x03 : 0x00;
    case 0x3C8:
      return dac_write_index_;
    case 0x3C9:
      return DacDataRead();
    case 0x3CC:
      return misc_;
    case 0x3CE:
      return gc_index_;
    case 0x3CF:
      return gc_index_ < gc_.size() ? gc_[gc_index_] : 0xFF;
    case 0x3B4:
    case 0x3D4:
      return crtc_index_for(port) ? crtc_index_ : 0xFF;
    case 0x3B5:
    case 0x3D5:
      if (!crtc_index_for(port) || crtc_index_ >= crtc_.size()) return 0xFF;
      return crtc_[crtc_index_];
    case 0x3BA:
    case 0x3DA:
      if (!crtc_index_for(port)) return 0xFF;
      ac_expect_data_ = false;
      return InputStatus(now);
    default:
      return 0xFF;
  }
}

void Vga::Out(uint16_t port, uint8_t value, uint64_t now) {
  switch (port) {
    case 0x3C0:
      AttributeWrite(value);
      break;
    case 0x3C2:
      misc_ = value;  // dot clock select and the colour/mono port choice
      TimingChanged();
      break;
    case 0x3C4:
      seq_index_ = value & 0x07;
      break;
    case 0x3C5:
      if (seq_index_ < seq_.size()) {
        seq_[seq_index_] = value;
        if (seq_index_ == 1) TimingChanged();  // 8/9 dots, dot clock halving
      }
      break;
    case 0x3C6:
      pel_mask_ = value;
      break;
    case 0x3C7:
      dac_read_index_ = value;
      dac_read_component_ = 0;
      dac_reading_ = true;
      break;
    case 0x3C8:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      dac_reading_ = false;
      break;
    case 0x3C9:
      DacDataWrite(value, now);
      break;
    case 0x3CE:
      gc_index_ = value & 0x0F;
      break;
    case 0x3CF:
      if (gc_index_ < gc_.size()) gc_[gc_index_] = value;
      break;
    case 0x3B4:
    case 0x3D4:
      if (crtc_index_for(port)) crtc_index_ = value & 0x1F;
      break;
    case 0x3B5:
    case 0x3D5:
      if (crtc_index_for(port)) CrtcWrite(value);
      break;
    default:
      break;
  }
}

void Vga::LoadRegisters(const RegisterSet& regs, uint64_t now) {
  misc_ = regs.misc;
  seq_ = regs.seq;
  crtc_ = regs.crtc;
  gc_ = regs.gc;
  ac_ = regs.ac;
  ac_index_ = 0x20;
  ac_expect_data_ = false;
  pel_mask_ = 0xFF;
  beam_origin_ns_ = now;
  RestartDacRecord();
  TimingChanged();
}

}  // namespace vpc
