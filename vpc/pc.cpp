/*
 * Passes the program's port and video memory calls on to the current machine. Pc() dereferences
 * the current machine's pointer, so a CurrentMachine must be alive during every call.
 */
#include "vpc/pc.h"

#include "vpc/machine.h"

namespace vpc {

uint8_t In8(uint16_t port) { return Pc().In8(port); }
void Out8(uint16_t port, uint8_t value) { Pc().Out8(port, value); }
void Out16(uint16_t port, uint16_t value) { Pc().Out16(port, value); }
uint8_t* GraphicsWindow() { return Pc().vga().planes(); }

void PlanarWrite(uint16_t offset, uint8_t value) {
  // The time passes before the byte lands: a frame that ends meanwhile is handled with the old
  // value still in memory.
  Pc().ChargeVideoBytes(1);
  Pc().vga().PlanarWrite(offset, value);
}

uint8_t PlanarRead(uint16_t offset) {
  Pc().ChargeVideoBytes(1);
  return Pc().vga().PlanarRead(offset);
}

static_assert(kTextMemoryBytes == Vga::kTextBytes);
uint8_t* TextMemory() { return Pc().vga().text_memory(); }
void MarkScene(const char* name) { Pc().MarkScene(name); }

void ChargeVideoBytes(uint32_t bytes) { Pc().ChargeVideoBytes(bytes); }
bool ChargeVideoBytesIfNothingHappens(uint32_t bytes) {
  return Pc().ChargeVideoBytesIfNothingHappens(bytes);
}

}  // namespace vpc
