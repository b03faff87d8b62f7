#include "effects/secret_part.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "effects/sine_scroller.h"
#include "guard/launch_guard.h"
#include "screenlib/palette.h"
#include "screenlib/video.h"
#include "rtl/console.h"

namespace secret_part {
namespace {

constexpr uint16_t kTauntFrames = 880;
constexpr uint16_t kSmallestBlock = 2;
constexpr uint16_t kLargestBlock = 100;

}  // namespace

void RealSecretPart() {
  sine_scroller::BuildScrollerTables(3);
  sine_scroller::RunScroller(sine_scroller::TauntMessage, kTauntFrames, false);
  rtl::console::Delay(2400);
  Mosaic();
  rtl::console::Delay(100);
  video::SetVideoMode(video::StartupMode);
  FakeFormat();
}

// Each pass works on the last one's blocks, as fast as the machine fills.
void Mosaic() {
  for (uint16_t s = kSmallestBlock; s <= kLargestBlock; ++s) MosaicPass(s);
}

// Blocks at the right and bottom edges are cut by the screen; a column
// starting at x = 320 is wholly off it.
void MosaicPass(uint16_t s) {
  video::DrawTarget = video::VgaScreen();
  for (uint16_t j = 0; j <= video::kScreenWidth / s; ++j) {
    const uint16_t x = j * s;
    if (x >= video::kScreenWidth) continue;
    for (uint16_t k = 0; k <= (video::kScreenHeight - 1) / s; ++k) {
      const uint16_t y = k * s;
      const uint8_t colour = palette::GetPixelAt(x, y, video::VgaScreen());
      video::FillBox(x, y, std::min<uint16_t>(x + s - 1, video::kScreenWidth - 1),
                     std::min<uint16_t>(y + s - 1, video::kScreenHeight - 1), colour);
    }
  }
}

// Text on the screen and nothing more: no disk is touched.
void FakeFormat() {
  rtl::console::ClrScr();
  rtl::console::GotoXY(1, 1);
  rtl::console::WriteLine("Formatting Hard Disk(s)");
  for (uint8_t p = 0;; ++p) {
    rtl::console::Write(std::to_string(p));
    rtl::console::WriteLine("% done...");
    rtl::console::GotoXY(1, 2);
    rtl::console::Delay(30);
    if (p == 100) break;
  }
  rtl::console::Delay(1000);
  launch_guard::RestartMachine();
}

}  // namespace secret_part
