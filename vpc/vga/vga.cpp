#include "vpc/vga/vga.h"

#include <algorithm>
#include <cmath>

#include "vpc/machine_state.h"

namespace vpc {
namespace {

constexpr uint64_t kDotClocks[4] = {25175000, 28322000, 25175000, 28322000};

}  // namespace

Vga::Vga()
    : planes_(4 * kPlaneBytes), text_(kTextBytes), font_(kFontBytes) {}

uint8_t* Vga::crtc_index_for(uint16_t port) {
  // The CRTC answers at 3D4h/3D5h in colour and at 3B4h/3B5h in mono
  // emulation, chosen by bit 0 of the miscellaneous output register.
  const bool colour = (misc_ & 0x01) != 0;
  const bool at_colour = (port & 0xFFF0) == 0x3D0;
  return colour == at_colour ? &crtc_index_ : nullptr;
}

uint8_t Vga::In(uint16_t port, uint64_t now) {
  switch (port) {
    case 0x3C0:
      return ac_index_;
    case 0x3C1:
      return (ac_index_ & 0x1F) < 21 ? ac_[ac_index_ & 0x1F] : 0xFF;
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
    case 0x3C9: {
      const uint8_t v = dac_[dac_read_index_ * 3 + dac_read_component_];
      if (++dac_read_component_ == 3) {
        dac_read_component_ = 0;
        ++dac_read_index_;
      }
      return v;
    }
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
      if (!ac_expect_data_) {
        ac_index_ = value & 0x3F;
      } else if ((ac_index_ & 0x1F) < ac_.size()) {
        ac_[ac_index_ & 0x1F] = value;
      }
      ac_expect_data_ = !ac_expect_data_;
      break;
    case 0x3C2:
      misc_ = value;
      TimingChanged();
      break;
    case 0x3C4:
      seq_index_ = value & 0x07;
      break;
    case 0x3C5:
      if (seq_index_ < seq_.size()) {
        seq_[seq_index_] = value;
        if (seq_index_ == 1) TimingChanged();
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
      // The DAC holds six bits a component; the three of an entry are
      // latched and stored together.
      dac_latch_[dac_write_component_] = value & 0x3F;
      if (++dac_write_component_ == 3) {
        std::copy(dac_latch_.begin(), dac_latch_.end(),
                  dac_.begin() + dac_write_index_ * 3);
        dac_write_component_ = 0;
        ++dac_write_index_;
      }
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
    case 0x3D5: {
      if (!crtc_index_for(port) || crtc_index_ >= crtc_.size()) break;
      // With the protect bit of register 11h set, registers 0-7 are read
      // only, except the line compare bit 8 in the overflow register.
      if ((crtc_[0x11] & 0x80) && crtc_index_ <= 7) {
        if (crtc_index_ == 7) {
          crtc_[7] = static_cast<uint8_t>((crtc_[7] & ~0x10) | (value & 0x10));
        }
        break;
      }
      crtc_[crtc_index_] = value;
      if (crtc_index_ <= 0x07 || crtc_index_ == 0x09 ||
          (crtc_index_ >= 0x10 && crtc_index_ <= 0x12) ||
          crtc_index_ == 0x15 || crtc_index_ == 0x16) {
        TimingChanged();
      }
      break;
    }
    default:
      break;
  }
  (void)now;
}

void Vga::PlanarWrite(uint16_t offset, uint8_t value) {
  const uint8_t mask = seq_[2] & 0x0F;
  uint8_t* cell = &planes_[static_cast<size_t>(offset) * 4];
  for (int p = 0; p < 4; ++p) {
    if (mask & (1 << p)) cell[p] = value;
  }
}

uint8_t Vga::PlanarRead(uint16_t offset) const {
  return planes_[static_cast<size_t>(offset) * 4 + (gc_[4] & 0x03)];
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
  TimingChanged();
}

void Vga::LoadDac(const uint8_t* rgb, int first, int count) {
  for (int i = 0; i < count * 3; ++i) {
    dac_[static_cast<size_t>(first) * 3 + i] = rgb[i] & 0x3F;
  }
}

void Vga::TimingChanged() {
  timing_valid_ = false;
  ++timing_generation_;
}

const VgaTiming& Vga::Timing() {
  if (timing_valid_) return timing_;
  VgaTiming t;
  t.dot_clock_hz = kDotClocks[(misc_ >> 2) & 0x03];
  if (seq_[1] & 0x08) t.dot_clock_hz /= 2;
  t.dots_per_char = (seq_[1] & 0x01) ? 8 : 9;
  t.chars_total = crtc_[0x00] + 5;
  t.chars_displayed = crtc_[0x01] + 1;
  const uint8_t ovf = crtc_[0x07];
  t.lines_total = (crtc_[0x06] | ((ovf & 0x01) << 8) | ((ovf & 0x20) << 4)) + 2;
  t.lines_displayed =
      (crtc_[0x12] | ((ovf & 0x02) << 7) | ((ovf & 0x40) << 3)) + 1;
  t.retrace_start = crtc_[0x10] | ((ovf & 0x04) << 6) | ((ovf & 0x80) << 2);
  // The retrace ends when the low four bits of the line counter match.
  int width = ((crtc_[0x11] & 0x0F) - (t.retrace_start & 0x0F)) & 0x0F;
  if (width == 0) width = 16;
  t.retrace_end = t.retrace_start + width;
  // A misprogrammed CRTC still has to scan somewhere: keep the numbers sane.
  t.lines_total = std::max(t.lines_total, 2);
  t.lines_displayed = std::clamp(t.lines_displayed, 1, t.lines_total);
  t.retrace_start = std::min(t.retrace_start, t.lines_total - 1);
  t.retrace_end = std::min(t.retrace_end, t.lines_total);
  t.line_ns = 1e9 * t.chars_total * t.dots_per_char /
              static_cast<double>(t.dot_clock_hz);
  t.frame_ns = t.line_ns * t.lines_total;
  timing_ = t;
  timing_valid_ = true;
  return timing_;
}

uint64_t Vga::NextFrameEnd(uint64_t now) {
  const VgaTiming& t = Timing();
  const double since = static_cast<double>(now - beam_origin_ns_);
  const double end_in_frame = t.retrace_start * t.line_ns;
  double k = std::floor((since - end_in_frame) / t.frame_ns) + 1;
  if (k < 0) k = 0;
  uint64_t when = beam_origin_ns_ +
                  static_cast<uint64_t>(std::llround(k * t.frame_ns + end_in_frame));
  while (when <= now) {
    k += 1;
    when = beam_origin_ns_ +
           static_cast<uint64_t>(std::llround(k * t.frame_ns + end_in_frame));
  }
  return when;
}

uint8_t Vga::InputStatus(uint64_t now) {
  const VgaTiming& t = Timing();
  const double in_frame =
      std::fmod(static_cast<double>(now - beam_origin_ns_), t.frame_ns);
  const int line = static_cast<int>(in_frame / t.line_ns);
  const double in_line = in_frame - line * t.line_ns;
  const bool hblank =
      in_line >= t.line_ns * t.chars_displayed / t.chars_total;
  const bool vblank = line >= t.lines_displayed;
  const bool vretrace = line >= t.retrace_start && line < t.retrace_end;
  return static_cast<uint8_t>((vretrace ? 0x08 : 0) |
                              ((hblank || vblank) ? 0x01 : 0));
}

uint64_t Vga::NextStatusChange(uint64_t now) {
  const VgaTiming& t = Timing();
  const double since = static_cast<double>(now - beam_origin_ns_);
  const double frame_start = std::floor(since / t.frame_ns) * t.frame_ns;
  const double in_frame = since - frame_start;
  const int line = static_cast<int>(in_frame / t.line_ns);
  const double line_start = line * t.line_ns;
  const double active_end =
      line_start + t.line_ns * t.chars_displayed / t.chars_total;
  // Outside the displayed lines only the line boundaries matter (the
  // retrace begins and ends there); inside them, the end of the active part
  // of each line as well.
  double next = line_start + t.line_ns;
  if (line < t.lines_displayed && in_frame < active_end) next = active_end;
  uint64_t when =
      beam_origin_ns_ + static_cast<uint64_t>(std::ceil(frame_start + next));
  return std::max(when, now + 1);
}

void Vga::Save(StateWriter& out) const {
  out.Bytes(planes_.data(), planes_.size());
  out.Bytes(text_.data(), text_.size());
  out.Bytes(font_.data(), font_.size());
  out.U8(misc_);
  out.U8(seq_index_);
  out.Bytes(seq_.data(), seq_.size());
  out.U8(crtc_index_);
  out.Bytes(crtc_.data(), crtc_.size());
  out.U8(gc_index_);
  out.Bytes(gc_.data(), gc_.size());
  out.U8(ac_index_);
  out.U8(ac_expect_data_);
  out.Bytes(ac_.data(), ac_.size());
  out.U8(pel_mask_);
  out.Bytes(dac_.data(), dac_.size());
  out.U8(dac_write_index_);
  out.U8(dac_read_index_);
  out.U8(static_cast<uint8_t>(dac_write_component_));
  out.U8(static_cast<uint8_t>(dac_read_component_));
  out.Bytes(dac_latch_.data(), dac_latch_.size());
  out.U8(dac_reading_);
}

bool Vga::Load(StateReader& in) {
  uint8_t flag = 0, wc = 0, rc = 0, expect = 0;
  const bool ok =
      in.Bytes(planes_.data(), planes_.size()) &&
      in.Bytes(text_.data(), text_.size()) &&
      in.Bytes(font_.data(), font_.size()) && in.U8(&misc_) &&
      in.U8(&seq_index_) && in.Bytes(seq_.data(), seq_.size()) &&
      in.U8(&crtc_index_) && in.Bytes(crtc_.data(), crtc_.size()) &&
      in.U8(&gc_index_) && in.Bytes(gc_.data(), gc_.size()) &&
      in.U8(&ac_index_) && in.U8(&expect) &&
      in.Bytes(ac_.data(), ac_.size()) && in.U8(&pel_mask_) &&
      in.Bytes(dac_.data(), dac_.size()) && in.U8(&dac_write_index_) &&
      in.U8(&dac_read_index_) && in.U8(&wc) && in.U8(&rc) &&
      in.Bytes(dac_latch_.data(), dac_latch_.size()) && in.U8(&flag);
  if (!ok || wc > 2 || rc > 2) return false;
  seq_index_ &= 0x07;
  crtc_index_ &= 0x1F;
  gc_index_ &= 0x0F;
  ac_index_ &= 0x3F;
  ac_expect_data_ = expect != 0;
  dac_write_component_ = wc;
  dac_read_component_ = rc;
  dac_reading_ = flag != 0;
  TimingChanged();
  return true;
}

}  // namespace vpc
