// The DAC: 256 entries of three 6-bit intensities, loaded and read through
// auto-incrementing indices. A frame records each change with its time, so
// that a colour changed between two scan lines shows from the next line on.
#include <algorithm>

#include "vpc/vga/vga.h"

namespace vpc {
namespace {

// A program that rewrites the palette over and over within one frame (with
// the `fast` profile no time passes) must not grow the record without end:
// beyond this, the oldest changes count as made before the frame began.
constexpr size_t kMaxDacChanges = 1 << 16;

}  // namespace

void Vga::DacDataWrite(uint8_t value, uint64_t now) {
  // The DAC keeps six bits a component; the three of an entry are latched
  // and stored together when the third arrives.
  dac_latch_[dac_write_component_] = value & 0x3F;
  if (++dac_write_component_ < 3) return;
  dac_write_component_ = 0;
  std::copy(dac_latch_.begin(), dac_latch_.end(),
            dac_.begin() + dac_write_index_ * 3);
  if (dac_changes_.size() == kMaxDacChanges) {
    const size_t half = kMaxDacChanges / 2;
    for (size_t i = 0; i < half; ++i) {
      const DacChange& c = dac_changes_[i];
      std::copy(c.rgb.begin(), c.rgb.end(), frame_start_dac_.begin() + c.index * 3);
    }
    dac_changes_.erase(dac_changes_.begin(), dac_changes_.begin() + half);
  }
  dac_changes_.push_back({now, dac_write_index_, dac_latch_});
  ++dac_write_index_;
}

uint8_t Vga::DacDataRead() {
  const uint8_t v = dac_[dac_read_index_ * 3 + dac_read_component_];
  if (++dac_read_component_ == 3) {
    dac_read_component_ = 0;
    ++dac_read_index_;
  }
  return v;
}

void Vga::LoadDac(const uint8_t* rgb, int first, int count) {
  for (int i = 0; i < count * 3; ++i) {
    dac_[static_cast<size_t>(first) * 3 + i] = rgb[i] & 0x3F;
  }
  RestartDacRecord();
}

void Vga::RestartDacRecord() {
  frame_start_dac_ = dac_;
  dac_changes_.clear();
}

void Vga::EndFrame() { RestartDacRecord(); }

}  // namespace vpc
