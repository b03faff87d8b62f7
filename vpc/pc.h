// What a DOS program of the show sees of its PC: the I/O ports and video
// memory. The BIOS, DOS, the run-time and the console have headers of their
// own (bios.h, dos.h; the run-time's rtl/runtime.h and rtl/console.h).
#pragma once

#include <cstdint>

namespace vpc {

uint8_t In8(uint16_t port);
void Out8(uint16_t port, uint8_t value);
// A word OUT: the low byte to `port`, the high byte to `port` + 1, as the
// VGA's index/data pairs take them (Out16(0x3C4, 0x0F02): map mask 0Fh).
void Out16(uint16_t port, uint16_t value);

// The graphics window at A000h in chain-4 modes (mode 13h): 65536 bytes,
// one a pixel, written and read through this plain pointer.
uint8_t* GraphicsWindow();

// A000h:offset in unchained modes: a write goes to every plane the
// sequencer's map mask enables, a read comes from the plane the graphics
// controller's read map selects.
void PlanarWrite(uint16_t offset, uint8_t value);
uint8_t PlanarRead(uint16_t offset);

// Text memory at B800h (B000h in mode 7): 16-bit cells, character then
// attribute; 32 KB of them.
uint8_t* TextMemory();
inline constexpr uint32_t kTextMemoryBytes = 32 * 1024;

// Video memory traffic the program did through a plain pointer, so that
// it costs the time the machine profile gives it.
void ChargeVideoBytes(uint32_t bytes);
// The same for `bytes` of traffic at once, when no frame ends and no key
// comes while they pass: true. Otherwise nothing is charged (false), and a
// program that wants each frame to show its drawing as far as it got
// goes a byte at a time.
bool ChargeVideoBytesIfNothingHappens(uint32_t bytes);

// Says that a scene of the show begins here, by the short name a viewer
// would give it ("greetings"). Nothing of the PC changes, no time passes:
// the machine only notes the next frame's number and time where VPC_SCENES
// asks, which is how the show's chapters are found. The program's end is
// listed there too, as "end".
void MarkScene(const char* name);

}  // namespace vpc
