// The kit's configuration and its file, MIDAS.CFG: 14 bytes, seven
// little-endian words in the order of the fields below. The mixing rate is
// read as an unsigned word, so that 44100 Hz fits.
#pragma once

#include <array>
#include <cstdint>

namespace soundkit {

// Output-mode flags; 0 plays the best the card can.
inline constexpr uint16_t kModeMono = 0x01;
inline constexpr uint16_t kModeStereo = 0x02;
inline constexpr uint16_t kMode8Bit = 0x04;
inline constexpr uint16_t kMode16Bit = 0x08;
inline constexpr uint16_t kModeFlags = 0x0F;

inline constexpr int kDetect = -1;  // device, card type, port, IRQ, DMA: find it out
inline constexpr uint16_t kDefaultMixingRate = 44100;
inline constexpr uint16_t kMinMixingRate = 4000;
inline constexpr uint32_t kConfigBytes = 14;

struct SoundConfig {
  int16_t device = kDetect;
  int16_t card_type = kDetect;
  int16_t port = kDetect;
  int16_t irq = kDetect;  // low byte used
  int16_t dma = kDetect;  // low byte used
  uint16_t mixing_rate = kDefaultMixingRate;
  uint16_t output_mode = 0;

  // IRQ and DMA channel as the kit uses them: the low byte, 0xFF being -1.
  int Irq() const { return static_cast<int8_t>(irq & 0xFF); }
  int Dma() const { return static_cast<int8_t>(dma & 0xFF); }
};

std::array<uint8_t, kConfigBytes> EncodeConfig(const SoundConfig& config);
SoundConfig DecodeConfig(const std::array<uint8_t, kConfigBytes>& bytes);

}  // namespace soundkit
