/*
 * Converts the configuration to and from its 14-byte file image, without checking any value. Word
 * i sits at bytes 2i and 2i + 1, so both functions must keep the same field order.
 */
#include "soundkit/config.h"

#include <cstddef>

namespace soundkit {
namespace {

// Low byte first: 0x44, 0xAC gives 0xAC44, which is 44100.
uint16_t Word(const std::array<uint8_t, kConfigBytes>& bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

std::array<uint8_t, kConfigBytes> EncodeConfig(const SoundConfig& c) {
  const uint16_t words[7] = {
      static_cast<uint16_t>(c.device), static_cast<uint16_t>(c.card_type),
      static_cast<uint16_t>(c.port),   static_cast<uint16_t>(c.irq),
      static_cast<uint16_t>(c.dma),    c.mixing_rate,
      c.output_mode};
  std::array<uint8_t, kConfigBytes> bytes{};
  for (std::size_t i = 0; i < 7; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  return bytes;
}

SoundConfig DecodeConfig(const std::array<uint8_t, kConfigBytes>& bytes) {
  SoundConfig c;
  // The signed cast turns a stored 0xFFFF back into -1, kDetect. The mixing rate stays unsigned,
  // as 44100 would otherwise read as -21436.
  c.device = static_cast<int16_t>(Word(bytes, 0));
  c.card_type = static_cast<int16_t>(Word(bytes, 2));
  c.port = static_cast<int16_t>(Word(bytes, 4));
  c.irq = static_cast<int16_t>(Word(bytes, 6));
  c.dma = static_cast<int16_t>(Word(bytes, 8));
  c.mixing_rate = Word(bytes, 10);
  c.output_mode = Word(bytes, 12);
  return c;
}

}  // namespace soundkit
