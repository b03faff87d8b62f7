#include "screenlib/keyboard.h"

#include <algorithm>

#include "vpc/bios.h"
#include "vpc/dos.h"
#include "vpc/pc.h"

namespace keyboard {
namespace {

constexpr uint8_t kCursorHidden = 0x20;  // bit 5 of the start line
constexpr uint32_t kSecondsPerDay = 24 * 3600;

uint32_t SecondsOfDay() {
  const vpc::dos::Time t = vpc::dos::GetTime();
  return t.hour * 3600u + t.minute * 60u + t.second;
}

void SetCursorHidden(bool hidden) {
  const uint16_t shape = vpc::bios::GetCursor(0).shape;
  uint8_t start = static_cast<uint8_t>(shape >> 8);
  start = hidden ? start | kCursorHidden : start & ~kCursorHidden;
  vpc::bios::SetCursorShape(static_cast<uint16_t>(start << 8 | (shape & 0xFF)));
}

}  // namespace

uint16_t TextSegment = 0xB800;

uint8_t ScreenCols() {
  return std::max<uint8_t>(vpc::bios::DataByte(vpc::bios::kDataColumns), 40);
}

uint8_t ScreenRows() {
  const uint8_t rows = static_cast<uint8_t>(vpc::bios::DataByte(vpc::bios::kDataRowsMinusOne) + 1);
  return std::max<uint8_t>(rows, 12);
}

void Startup() {
  TextSegment = vpc::bios::GetVideoMode().mode == 7 ? 0xB000 : 0xB800;
  vpc::bios::SelectDisplayPage(0);
}

bool KeyWaiting() { return (vpc::dos::InputStatus() & 0xFE) != 0; }

void FlushKeys() {
  while (KeyWaiting()) vpc::dos::ReadCharNoEcho();
}

void WaitKeyTimed(uint16_t seconds) {
  uint32_t last = SecondsOfDay();
  uint32_t days = 0;  // seconds of the days passed since the wait began
  const uint32_t deadline = last + seconds;
  for (;;) {
    if (seconds != 0) {
      const uint32_t now = SecondsOfDay();
      // The clock restarts at midnight: carry the day over, so that a
      // deadline past midnight still comes.
      if (now < last) days += kSecondsPerDay;
      last = now;
      if (days + now > deadline) break;
    }
    if (KeyWaiting()) break;
  }
  FlushKeys();
}

void ClearTextScreen() {
  // B000h and B800h are the one text memory of the virtual PC's VGA.
  uint8_t* cells = vpc::TextMemory();
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(ScreenCols()) * ScreenRows(),
                                            vpc::kTextMemoryBytes / 2);
  for (uint32_t i = 0; i < count; ++i) {
    cells[2 * i] = ' ';
    cells[2 * i + 1] = 0x07;
  }
  vpc::ChargeVideoBytes(2 * count);
}

void CursorOn() { SetCursorHidden(false); }
void CursorOff() { SetCursorHidden(true); }

}  // namespace keyboard
