/*
 * Reprograms the VGA from mode 13h into the modes of TweakedModeTable, pans the displayed window
 * and copies bitmaps into the four planes. SetTweakedMode must come first: it stores LogicalWidth
 * and ModeHeight, from which SetView and PutPlanarBitmap compute their addresses. Addresses count
 * bytes within a plane, so one step is four pixels.
 */
#include "screenlib/tweak.h"

#include "screenlib/palette.h"
#include "vpc/pc.h"
#include "rtl/runtime.h"
#include "vpc/vga_ports.h"

namespace tweak {
namespace {


// Chooses the planes that later writes reach, one bit each: 0x0F is all four, 0x04 is plane 2
// alone.
void MapMask(uint8_t planes) {
  vpc::Out16(vpc::port::kSequencer, static_cast<uint16_t>(planes << 8 | 0x02));
}

}  // namespace

// Both stay 0 until a mode is set; PutPlanarBitmap then caps its height to 0 and draws nothing.
uint16_t LogicalWidth = 0;
uint16_t ModeHeight = 0;

void SetTweakedMode(uint8_t mode, uint16_t logicalWidth) {
  if (mode != kChained256 && mode > 15) return;
  palette::SetMode13h();
  const TweakedMode& entry = TweakedModeTable[mode == kChained256 ? 15 : mode];
  if (mode != kChained256) vpc::Out16(vpc::port::kSequencer, 0x0604);  // chain-4 and odd/even off
  // The sequencer is held in reset while the clock selection in the miscellaneous output changes.
  vpc::Out16(vpc::port::kSequencer, 0x0100);                            // synchronous reset
  ModeHeight = entry.height;
  if (entry.misc != 0) vpc::Out8(vpc::port::kMiscOutput, static_cast<uint8_t>(entry.misc));
  vpc::Out16(vpc::port::kSequencer, 0x0300);                            // restart
  // Bit 7 of CRTC register 11h write-protects registers 0 to 7, so it must be cleared before the
  // table's pairs go out.
  vpc::Out8(vpc::port::kCrtcIndex, 0x11);
  vpc::Out8(vpc::port::kCrtcData, vpc::In8(vpc::port::kCrtcData) & 0x7F);          // unprotect 0-7
  for (uint16_t i = 0; i < entry.count; ++i) vpc::Out16(vpc::port::kCrtcIndex, entry.registers[i]);
  MapMask(0x0F);
  // 32767 words: every plane but its last two bytes.
  for (uint32_t offset = 0; offset < 2 * 32767u; ++offset) {
    vpc::PlanarWrite(static_cast<uint16_t>(offset), 0);
  }
  LogicalWidth = logicalWidth;
  // The CRTC offset register counts units of eight pixels here: 320 gives 40, sent as 0x2813.
  vpc::Out16(vpc::port::kCrtcIndex, static_cast<uint16_t>((logicalWidth >> 3) << 8 | 0x13));
  // Pixel panning mode: a split screen below the line compare is not panned.
  vpc::Out8(vpc::port::kAttribute, 0x30);
  // The index just written is still selected, so this reads mode control and the next write goes
  // to it as data.
  const uint8_t modeControl = vpc::In8(vpc::port::kAttributeRead);
  vpc::Out8(vpc::port::kAttribute, modeControl | 0x20);
}

void SetStartAddress(uint16_t address) {
  // Each word carries the register index low and its value high: address 0x1234 goes out as
  // 0x120C, then 0x340D.
  vpc::Out16(vpc::port::kCrtcIndex, static_cast<uint16_t>((address & 0xFF00) | 0x0C));
  vpc::Out16(vpc::port::kCrtcIndex, static_cast<uint16_t>((address & 0x00FF) << 8 | 0x0D));
}

void SetView(uint16_t x, uint16_t y) {
  // With LogicalWidth 640, the view (13, 10) starts at 160 * 10 + 3 = 1603, and the remaining
  // pixel becomes pan value 2.
  const uint16_t start = static_cast<uint16_t>((LogicalWidth >> 2) * y + (x >> 2));
  const uint8_t pan = static_cast<uint8_t>((x & 3) * 2);
  SetStartAddress(start);
  vpc::Out8(vpc::port::kAttribute, 0x13);  // palette-address-source clear: display blanked
  vpc::Out8(vpc::port::kAttribute, pan);
  vpc::Out8(vpc::port::kAttribute, 0x20);  // and on again
}

void PutPlanarBitmap(uint16_t x, uint16_t y, const uint8_t* bitmap, uint16_t width,
                     uint16_t height) {
  const uint32_t area = static_cast<uint32_t>(width) * height;
  // The plane buffer is one 16-bit sized block; a larger bitmap could not
  // have been split into it.
  if (area > 0xFFFF) return;
  const uint16_t size = static_cast<uint16_t>(area);
  if (rtl::MaxAvail() < size) return;
  uint8_t* buffer = rtl::GetMem(size);
  const uint16_t quarter = size >> 2;
  for (uint16_t p = 0; p < 4; ++p) {
    // Plane p collects pixels p, p + 4, p + 8 and so on, giving four quarter-size images one after
    // the other.
    for (uint16_t i = 0; i < quarter; ++i) buffer[p * quarter + i] = bitmap[4 * i + p];
  }
  const int32_t rowBytes = LogicalWidth >> 2;
  int32_t rowCopy = width >> 2;
  if (height > ModeHeight) height = ModeHeight;
  int32_t destinationSkip = rowBytes - rowCopy;
  int32_t sourceSkip = 0;
  // A bitmap wider than a memory row is cut on the right: width 400 on 320 copies 80 bytes and
  // skips 20 in each plane row. x is not counted in this cut.
  if (destinationSkip < 0) {
    sourceSkip = -destinationSkip;
    destinationSkip = 0;
    rowCopy = rowBytes;
  }
  const uint16_t start = static_cast<uint16_t>(rowBytes * y + (x >> 2));
  for (uint8_t p = 0; p < 4; ++p) {
    // One plane at a time takes its quarter; on return only plane 3 is still enabled for writing.
    MapMask(static_cast<uint8_t>(1 << p));
    const uint8_t* source = buffer + p * quarter;
    uint16_t destination = start;
    for (uint16_t row = 0; row < height; ++row) {
      for (int32_t i = 0; i < rowCopy; ++i) {
        vpc::PlanarWrite(destination++, *source++);
      }
      destination = static_cast<uint16_t>(destination + destinationSkip);
      source += sourceSkip;
    }
  }
  rtl::FreeMem(buffer);
}

}  // namespace tweak
