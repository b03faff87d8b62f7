// The attribute controller: one port for index and data, told apart by a
// flip-flop that a read of input status 1 resets to "index".
#include "vpc/vga/vga.h"

namespace vpc {

void Vga::AttributeWrite(uint8_t value) {
  if (!ac_expect_data_) {
    // Bit 5 (palette address source) travels with the index: while it is
    // clear the controller gives the palette to the CPU and blanks the screen.
    ac_index_ = value & 0x3F;
  } else if ((ac_index_ & 0x1F) < ac_.size()) {
    ac_[ac_index_ & 0x1F] = value;
  }
  ac_expect_data_ = !ac_expect_data_;
}

}  // namespace vpc
