// The sound cards the virtual PC can hold (one at a time, VPC_SOUNDCARD),
// each jumpered at its factory settings. A card is found only by a driver
// for its family that looks at its port, IRQ and DMA channel.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vpc {

enum class CardFamily { kUltraSound, kProAudioSpectrum, kWindowsSoundSystem, kSoundBlaster };

struct SoundCard {
  std::string_view name;         // as VPC_SOUNDCARD names it: "sb16"
  std::string_view description;  // "Sound Blaster 16"
  CardFamily family;
  int model;                     // from 1 within the family
  uint16_t port;
  uint8_t irq;
  uint8_t dma;
  int max_rate;                  // Hz the card's converter plays at most
  bool stereo;
  bool sixteen_bit;
};

std::span<const SoundCard> SoundCards();

// The card a VPC_SOUNDCARD value names; empty is the default card, "none"
// and unknown names give nullptr (tell them apart with IsSoundCardSetting).
const SoundCard* FindSoundCard(std::string_view setting);
bool IsSoundCardSetting(std::string_view setting);

// The setting that gives the PC `card`, as a person would write it:
// "VPC_SOUNDCARD=sb16", with ", the default" when it is the default card.
std::string SoundCardSetting(const SoundCard& card);

}  // namespace vpc
