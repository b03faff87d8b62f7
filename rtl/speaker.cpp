#include "rtl/speaker.h"

#include "vpc/pc.h"

namespace vpc::speaker {

void Sound(uint32_t hz) {
  if (hz <= 18) {
    NoSound();
    return;
  }
  const uint32_t divisor = 1193181 / hz;
  Out8(0x43, 0xB6);  // channel 2, low then high byte, mode 3
  Out8(0x42, static_cast<uint8_t>(divisor & 0xFF));
  Out8(0x42, static_cast<uint8_t>(divisor >> 8));
  Out8(0x61, In8(0x61) | 0x03);
}

void NoSound() { Out8(0x61, In8(0x61) & 0xFC); }

}  // namespace vpc::speaker
