// A damaged machine state (VPC_STATE): any bytes in place of the registers,
// the BIOS data area and the typed-ahead keys of a healthy state, then what a
// program does first on the machine it finds: the console's start-up and
// text, a key read, frames shown, and the mode set that the next program
// makes.
#include <algorithm>
#include <vector>

#include "fuzz/fuzz_pc.h"
#include "rtl/console.h"
#include "vpc/machine_state.h"
#include "vpc/vga/vga.h"

namespace {

// The part of a state after the video memory and font: registers, the DAC,
// the BIOS data area and the keyboard buffer.
size_t TailStart() {
  return 4 * vpc::Vga::kPlaneBytes + vpc::Vga::kTextBytes + vpc::Vga::kFontBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPc pc;
  static const std::vector<uint8_t> healthy = [] {
    vpc::StateWriter out;
    vpc::Pc().SaveState(out);
    return out.data();
  }();
  std::vector<uint8_t> state = healthy;
  const size_t tail = TailStart();
  // The input replaces the tail from its start and may make the state
  // longer or shorter.
  state.resize(tail + std::max(size, healthy.size() - tail));
  std::copy(data, data + size, state.begin() + static_cast<long>(tail));
  if (size < healthy.size() - tail) {
    std::copy(healthy.begin() + static_cast<long>(tail + size), healthy.end(),
              state.begin() + static_cast<long>(tail + size));
  }
  vpc::StateReader in(std::move(state));
  if (vpc::Pc().LoadState(in)) {
    FuzzPc::Run([] {
      rtl::console::Startup();
      for (int i = 0; i < 3; ++i) rtl::console::WriteLine("The Quimblewortian");
      rtl::console::GotoXY(80, rtl::console::ScreenRows());
      rtl::console::Write("!");
      if (rtl::console::KeyPressed()) rtl::console::ReadKey();
      vpc::Pc().Spend(30 * vpc::kNsPerMs);
      vpc::host::Frame frame;
      vpc::host::TextSnapshot text;
      vpc::Pc().RenderNow(&frame, &text);
      vpc::bios::SetVideoMode(3);
    });
  }
  // The next input starts from the healthy state again.
  vpc::StateReader again(healthy);
  vpc::Pc().LoadState(again);
  return 0;
}
