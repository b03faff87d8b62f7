// The kit's five sound devices, in the order detection tries them, and how
// one is chosen for a configuration: each driver finds its card by the
// family and the jumpered port, IRQ and DMA channel; "no sound" is always
// there and plays nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "soundkit/config.h"
#include "vpc/sound_cards.h"

namespace soundkit {

inline constexpr int kDeviceCount = 5;
inline constexpr int kNoSoundDevice = 4;

struct SoundDevice {
  std::string_view name;  // "Sound Blaster series"
  std::string_view key;   // the setup tool's short name: "sb"
  std::optional<vpc::CardFamily> family;  // empty for no sound
  // What the driver may be told; -1 leaves each to the card.
  std::span<const uint16_t> ports;
  std::span<const uint8_t> irqs;
  std::span<const uint8_t> dmas;
};

std::span<const SoundDevice> SoundDevices();

// The card types of a device: the cards of its family, numbered from 1.
std::span<const vpc::SoundCard* const> CardTypes(int device);

// How the chosen device plays: the mixing rate within what the card does,
// mono or stereo, 8 or 16 bits.
struct OutputFormat {
  int rate = kDefaultMixingRate;
  bool stereo = true;
  bool sixteen_bit = true;
};

struct ChosenDevice {
  int device = kNoSoundDevice;
  const vpc::SoundCard* card = nullptr;  // nullptr for no sound
  OutputFormat format;
};

// 0 when the kit accepts the values whatever the card; else the status the
// kit gives and, in `why`, which value and what it takes.
int CheckConfig(const SoundConfig& config, std::string* why);

// The device for `config` with `installed` in the PC (nullptr: no card).
// A named device whose card is not there, or not at the given settings, is
// a hardware failure.
int ChooseDevice(const SoundConfig& config, const vpc::SoundCard* installed,
                 ChosenDevice* chosen);

}  // namespace soundkit
