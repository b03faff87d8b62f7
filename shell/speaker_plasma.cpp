#include "shell/speaker_plasma.h"

#include <cmath>
#include <numbers>

#include "screenlib/palette.h"
#include "screenlib/tweak.h"
#include "screenlib/video.h"
#include "rtl/console.h"
#include "vpc/pc.h"
#include "rtl/speaker.h"
#include "vpc/vga_ports.h"

namespace speaker_plasma {
namespace {

// Maximum scan line 46h: each row of video memory shown on 7 scan lines, so
// one byte written to all four planes is a block of 4 × 7 pixels.
constexpr uint16_t kSevenLineRows = 0x4609;
constexpr int kBlockColumns = 80;
constexpr int kBlockRows = 57;
constexpr uint16_t kPageBytes = 16000;
constexpr uint16_t kFirstTone = 10000;
constexpr uint16_t kToneStep = 10;
constexpr uint32_t kToneMs = 2;

// Two ramps from dark to (31, 31, 0) and (31, 10, 0) and back, each colour
// written in the order the ramps meet.
void SetPlasmaPalette() {
  for (uint8_t i = 0; i <= 63; ++i) {
    const uint8_t half = i / 2;
    const uint8_t sixth = i / 6;
    palette::SetDacColor(i, half, half, 0);
    palette::SetDacColor(127 - i, half, half, 0);
    palette::SetDacColor(127 + i, half, sixth, 0);
    palette::SetDacColor(254 - i, half, sixth, 0);
  }
}

// Truncated toward zero, then the low eight bits of the two's complement.
uint8_t WaveByte(double value) { return static_cast<uint8_t>(static_cast<int>(value) + 100); }

void FillTables() {
  for (int i = 0; i < 256; ++i) {
    const double angle = i * 2 * std::numbers::pi / 255;
    PlasmaCos[i] = WaveByte(i * std::cos(angle));
    PlasmaSin[i] = WaveByte(i * std::sin(angle));
  }
}

void DrawPage(uint16_t page, uint8_t row_phase, uint8_t column_phase) {
  for (int y = 0; y < kBlockRows; ++y) {
    const int c = PlasmaCos[(row_phase + y) % 255];
    const int d = PlasmaCos[column_phase % 255];
    for (int x = 0; x < kBlockColumns; ++x) {
      const uint8_t v = static_cast<uint8_t>(PlasmaSin[(d + x) % 255] + PlasmaCos[(c + x) % 255]);
      vpc::PlanarWrite(static_cast<uint16_t>(page + kBlockColumns * y + x), v % 255);
    }
  }
}

}  // namespace

std::array<uint8_t, 256> PlasmaCos{};
std::array<uint8_t, 256> PlasmaSin{};

void SpeakerPlasma() {
  tweak::SetTweakedMode(0, 320);
  vpc::Out16(vpc::port::kCrtcIndex, kSevenLineRows);
  SetPlasmaPalette();
  FillTables();

  uint8_t row_phase = 50;
  uint8_t column_phase = 90;
  uint16_t page = 0;
  uint16_t frequency = kFirstTone;
  do {
    video::WaitRetrace();
    video::SetBorderColor(80);
    // The page drawn is the one just made visible.
    page = kPageBytes - page;
    tweak::SetStartAddress(page);
    row_phase -= 2;
    column_phase += 2;
    DrawPage(page, row_phase, column_phase);
    video::SetBorderColor(0);
    frequency -= kToneStep;
    rtl::speaker::Sound(frequency);
    rtl::console::Delay(kToneMs);
    rtl::speaker::NoSound();
  } while (frequency != 0);
  rtl::speaker::NoSound();
}

}  // namespace speaker_plasma
