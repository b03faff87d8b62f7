/*
 * Sets and reads video modes, paces drawing by the beam and holds the state the drawing code
 * shares. Startup must run before that state is used: it fills RowOffset, points DrawTarget at the
 * screen, selects the 8 × 8 font and records the mode to return to.
 */
#include "screenlib/video.h"

#include "vpc/bios.h"
#include "vpc/pc.h"
#include "vpc/vga_ports.h"

namespace video {
namespace {

constexpr uint8_t kEgaRowsMinusOne = 42;

}  // namespace

uint8_t* DrawTarget = nullptr;
std::array<uint16_t, kScreenHeight> RowOffset{};
uint16_t StartupMode = 0;
const uint8_t* RomFont = nullptr;
uint8_t RomFontKind = 0;

uint8_t* VgaScreen() { return vpc::GraphicsWindow(); }

bool IsVgaScreen(const uint8_t* surface) {
  const uint8_t* window = vpc::GraphicsWindow();
  return surface >= window && surface < window + 65536;
}

void Startup() {
  for (int y = 0; y < kScreenHeight; ++y) RowOffset[y] = static_cast<uint16_t>(320 * y);
  DrawTarget = VgaScreen();
  SelectRomFont(3);
  StartupMode = GetVideoMode();
}

void SetVideoMode(uint16_t mode) {
  // A value with a high byte means text mode 3 with the 8 × 8 font; its low byte is then not
  // looked at.
  if ((mode >> 8) == 0) {
    vpc::bios::SetVideoMode(static_cast<uint8_t>(mode));
    return;
  }
  vpc::bios::SetVideoMode(3);
  vpc::bios::LoadRom8x8Font();
  if (vpc::bios::GetFontInfo(0).rows_minus_one == kEgaRowsMinusOne) {
    vpc::bios::SetCursorShape(0x0600);
    vpc::bios::SelectAlternatePrintScreen();
  }
}

uint16_t GetVideoMode() {
  const uint8_t mode = vpc::bios::GetVideoMode().mode;
  const uint8_t rows_minus_one = vpc::bios::DataByte(vpc::bios::kDataRowsMinusOne);
  // A 50-row screen reports 49, so mode 3 comes back as 0x3103, which SetVideoMode turns into
  // small-font text again.
  const uint8_t high = rows_minus_one >= 43 ? rows_minus_one : 0;
  return static_cast<uint16_t>(high << 8 | mode);
}

void SetBorderColor(uint8_t colour) {
  if (!BorderEnabled) return;
  // Reading the input status makes the attribute controller take its next byte as an index;
  // otherwise 0x31 could land as data.
  vpc::In8(InputStatusPort());
  vpc::Out8(vpc::port::kAttribute, 0x31);
  vpc::Out8(vpc::port::kAttribute, colour);
}

uint16_t InputStatusPort() {
  return (vpc::In8(vpc::port::kMiscOutputRead) & vpc::port::kColourAddressing) != 0
             ? vpc::port::kInputStatus
             : vpc::port::kInputStatusMono;
}

void WaitStatus(uint8_t bit, bool set) {
  const uint16_t status = InputStatusPort();
  // There is no time limit: this spins until the bit reads as asked.
  while (((vpc::In8(status) & bit) != 0) != set) {
  }
}

void WaitRetrace() {
  WaitStatus(vpc::port::kVerticalRetrace, true);
  WaitStatus(vpc::port::kVerticalRetrace, false);
}

void WaitRetraceStart() {
  // Letting a running retrace finish first keeps two quick calls from both returning within the
  // same one.
  WaitStatus(vpc::port::kVerticalRetrace, false);
  WaitStatus(vpc::port::kVerticalRetrace, true);
}

void WaitBlankingStart() {
  WaitStatus(vpc::port::kDisplayDisabled, false);
  WaitStatus(vpc::port::kDisplayDisabled, true);
}

void SelectRomFont(uint8_t selector) {
  RomFontKind = selector;
  RomFont = vpc::bios::GetFontInfo(selector).bitmaps;
}

}  // namespace video
