// The VGA's register indices and the bits of them the card acts on, by the
// names the register files give them. Private to the VGA: programs use the
// port names of vga_ports.h and their own numbers.
#pragma once

#include <cstdint>

namespace vpc::vga_reg {

// Sequencer (3C4h/3C5h).
inline constexpr int kSeqReset = 0x00;        // bits 0 and 1 both set: running
inline constexpr int kSeqClocking = 0x01;
inline constexpr uint8_t kEightDotCells = 0x01;
inline constexpr uint8_t kDotClockHalved = 0x08;
inline constexpr uint8_t kScreenOff = 0x20;
inline constexpr int kSeqMapMask = 0x02;
inline constexpr int kSeqMemoryMode = 0x04;
inline constexpr uint8_t kOddEvenOff = 0x04;
inline constexpr uint8_t kChain4 = 0x08;

// Graphics controller (3CEh/3CFh).
inline constexpr int kGcReadMap = 0x04;
inline constexpr int kGcMode = 0x05;
inline constexpr uint8_t kOddEvenRead = 0x10;

// CRTC (3D4h/3D5h, or 3B4h/3B5h).
inline constexpr int kHorizontalTotal = 0x00;
inline constexpr int kHorizontalDisplayEnd = 0x01;
inline constexpr int kVerticalTotal = 0x06;
inline constexpr int kOverflow = 0x07;
inline constexpr uint8_t kLineCompareBit8 = 0x10;
inline constexpr int kPresetRowScan = 0x08;
inline constexpr int kMaxScanLine = 0x09;
inline constexpr uint8_t kDoubleScan = 0x80;
inline constexpr uint8_t kLineCompareBit9 = 0x40;
inline constexpr int kCursorStart = 0x0A;
inline constexpr uint8_t kCursorOff = 0x20;
inline constexpr int kCursorEnd = 0x0B;
inline constexpr int kStartHigh = 0x0C;
inline constexpr int kStartLow = 0x0D;
inline constexpr int kCursorHigh = 0x0E;
inline constexpr int kCursorLow = 0x0F;
inline constexpr int kVerticalRetraceStart = 0x10;
inline constexpr int kVerticalRetraceEnd = 0x11;
inline constexpr uint8_t kWriteProtect = 0x80;  // registers 0-7 read only
inline constexpr int kVerticalDisplayEnd = 0x12;
inline constexpr int kOffset = 0x13;
inline constexpr int kUnderline = 0x14;
inline constexpr uint8_t kCountByFour = 0x20;
inline constexpr uint8_t kDoublewordMode = 0x40;
inline constexpr int kVerticalBlankStart = 0x15;
inline constexpr int kVerticalBlankEnd = 0x16;
inline constexpr int kCrtcMode = 0x17;
inline constexpr uint8_t kCountByTwo = 0x08;
inline constexpr uint8_t kAddressWrap = 0x20;
inline constexpr uint8_t kByteMode = 0x40;
inline constexpr int kLineCompare = 0x18;
// Row-scan fields: the low five bits of 08h, 09h, 0Ah, 0Bh and 14h.
inline constexpr uint8_t kScanLineField = 0x1F;

// Attribute controller (3C0h), after its sixteen palette registers.
inline constexpr int kAcMode = 0x10;
inline constexpr uint8_t kMonochrome = 0x02;
inline constexpr uint8_t kLineGraphics = 0x04;
inline constexpr uint8_t kBlink = 0x08;
inline constexpr uint8_t kPanAfterSplitOff = 0x20;
inline constexpr uint8_t kPaletteBits54 = 0x80;
inline constexpr int kAcOverscan = 0x11;
inline constexpr int kAcPanning = 0x13;
inline constexpr int kAcColourSelect = 0x14;

// Miscellaneous output (3C2h): its addressing bit is a port's, in
// vga_ports.h, as programs test it too.

}  // namespace vpc::vga_reg
