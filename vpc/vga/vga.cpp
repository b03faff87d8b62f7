// The VGA's I/O ports: each register file behind its index/data pair.
#include "vpc/vga/vga.h"

#include "vpc/vga_ports.h"

namespace vpc {

// Routes each CPU port access to the register it selects. An index write is kept until the
// matching data port is used, so a program must set the index first; the attribute port takes both
// in turn through a flip-flop. Writes that can alter the frame's timing also call TimingChanged,
// while LoadRegisters replaces the register files in one go.
Vga::Vga()
    : planes_(4 * kPlaneBytes), text_(kTextBytes), font_(kFontBytes) {}

// Not a pure read: an input status read resets the attribute flip-flop, so the next write to 3C0h
// is taken as an index.
uint8_t Vga::In(uint16_t port, uint64_t now) {
  switch (port) {
    case port::kAttribute:
      return ac_index_;
    case port::kAttributeRead:
      // The mask drops bit 20h, which is no part of the register number: 30h reads register 10h,
      // while 35h gives 15h (21), past the last, and reads FFh.
      return (ac_index_ & 0x1F) < ac_.size() ? ac_[ac_index_ & 0x1F] : 0xFF;
    case port::kSequencer:
      return seq_index_;
    case port::kSequencerData:
      return seq_index_ < seq_.size() ? seq_[seq_index_] : 0xFF;
    case port::kPelMask:
      return pel_mask_;
    case port::kDacReadIndex:
      return dac_reading_ ? 0x03 : 0x00;
    case port::kDacWriteIndex:
      return dac_write_index_;
    case port::kDacData:
      return DacDataRead();
    case port::kMiscOutputRead:
      return misc_;
    case port::kGraphics:
      return gc_index_;
    case port::kGraphicsData:
      return gc_index_ < gc_.size() ? gc_[gc_index_] : 0xFF;
    case port::kCrtcIndexMono:
    case port::kCrtcIndex:
      return crtc_index_for(port) ? crtc_index_ : 0xFF;
    case port::kCrtcDataMono:
    case port::kCrtcData:
      if (!crtc_index_for(port) || crtc_index_ >= crtc_.size()) return 0xFF;
      return crtc_[crtc_index_];
    case port::kInputStatusMono:
    case port::kInputStatus:
      return ReadInputStatus(port, now);
    default:
      return 0xFF;
  }
}

void Vga::Out(uint16_t port, uint8_t value, uint64_t now) {
  switch (port) {
    case port::kAttribute:
      AttributeWrite(value);
      break;
    case port::kMiscOutput:
      misc_ = value;  // dot clock select and the colour/mono port choice
      TimingChanged();
      break;
    case port::kSequencer:
      seq_index_ = value & 0x07;
      break;
    case port::kSequencerData:
      // The 3-bit index can reach 7 but there are five registers, so writes at 5 to 7 are dropped.
      if (seq_index_ < seq_.size()) {
        seq_[seq_index_] = value;
        if (seq_index_ == 1) TimingChanged();  // 8/9 dots, dot clock halving
      }
      break;
    case port::kPelMask:
      pel_mask_ = value;
      break;
    case port::kDacReadIndex:
      dac_read_index_ = value;
      // Back to the first component, so a triplet left half read can't shift the colours that
      // follow.
      dac_read_component_ = 0;
      dac_reading_ = true;
      break;
    case port::kDacWriteIndex:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      dac_reading_ = false;
      break;
    case port::kDacData:
      DacDataWrite(value, now);
      break;
    case port::kGraphics:
      gc_index_ = value & 0x0F;
      break;
    case port::kGraphicsData:
      if (gc_index_ < gc_.size()) gc_[gc_index_] = value;
      break;
    case port::kCrtcIndexMono:
    case port::kCrtcIndex:
      // At the address pair not chosen by misc_ bit 0, the write is ignored and the old index
      // stays.
      if (crtc_index_for(port)) crtc_index_ = value & 0x1F;
      break;
    case port::kCrtcDataMono:
    case port::kCrtcData:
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
  // Index 0 with the palette-address-source bit set.
  ac_index_ = 0x20;
  ac_expect_data_ = false;
  pel_mask_ = 0xFF;
  beam_origin_ns_ = now;
  RestartDacRecord();
  // Comes last, once misc_, seq_ and crtc_ all hold the new mode.
  TimingChanged();
}

}  // namespace vpc
