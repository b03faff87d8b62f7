// The card's state between programs: registers, DAC and memory.
#include "vpc/machine_state.h"
#include "vpc/vga/vga.h"

namespace vpc {

// Writes the card's memory, registers and DAC access state as one sequence of fields and restores
// them from it. The order of the calls is the format: a field added, moved or resized in Save
// needs the same change in Load. Load then brings indices into range and drops what was derived
// from the old registers.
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
  // Reading stops at the first failure, but members read before it already hold new values, so
  // false does not mean the card is unchanged.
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
  // A component counts the three bytes of a DAC entry, 0 to 2.
  if (!ok || wc > 2 || rc > 2) return false;
  seq_index_ &= 0x07;
  crtc_index_ &= 0x1F;
  gc_index_ &= 0x0F;
  // Six bits stay because bit 5 is the palette-address-source bit that Render tests.
  ac_index_ &= 0x3F;
  ac_expect_data_ = expect != 0;
  dac_write_component_ = wc;
  dac_read_component_ = rc;
  dac_reading_ = flag != 0;
  RestartDacRecord();
  // The cached timing came from the replaced registers; the next Timing() call computes it afresh.
  TimingChanged();
  return true;
}

}  // namespace vpc
