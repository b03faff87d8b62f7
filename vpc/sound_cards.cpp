/*
 * Holds the fixed table of sound cards and looks up the names that VPC_SOUNDCARD takes. An empty
 * setting stands for the default card, so kDefaultCard must name a row of the table.
 */
#include "vpc/sound_cards.h"

#include <array>

namespace vpc {
namespace {

constexpr std::array<SoundCard, 8> kCards = {{
    {"gus", "Gravis UltraSound", CardFamily::kUltraSound, 1, 0x220, 11, 1, 44100, true, true},
    {"pas", "Pro Audio Spectrum", CardFamily::kProAudioSpectrum, 1, 0x388, 7, 3, 44100, true, false},
    {"pasplus", "Pro Audio Spectrum Plus", CardFamily::kProAudioSpectrum, 2, 0x388, 7, 3, 44100, true, false},
    {"pas16", "Pro Audio Spectrum 16", CardFamily::kProAudioSpectrum, 3, 0x388, 10, 5, 44100, true, true},
    {"wss", "Windows Sound System", CardFamily::kWindowsSoundSystem, 1, 0x530, 9, 1, 48000, true, true},
    {"sb", "Sound Blaster 2.0", CardFamily::kSoundBlaster, 1, 0x220, 7, 1, 22050, false, false},
    {"sbpro", "Sound Blaster Pro", CardFamily::kSoundBlaster, 2, 0x220, 7, 1, 22050, true, false},
    {"sb16", "Sound Blaster 16", CardFamily::kSoundBlaster, 3, 0x220, 5, 5, 44100, true, true},
}};

// A 16-bit stereo card, as most PCs of the demo's day had.
constexpr std::string_view kDefaultCard = "sb16";

}  // namespace

std::span<const SoundCard> SoundCards() { return kCards; }

// Names must match exactly, case included. The pointer leads into the constant table and stays
// valid for the whole run. `none` gives nullptr just as an unknown name does, so a caller that
// must tell them apart checks for `none` first, as IsSoundCardSetting does.
const SoundCard* FindSoundCard(std::string_view setting) {
  if (setting.empty()) setting = kDefaultCard;
  for (const SoundCard& card : kCards) {
    if (card.name == setting) return &card;
  }
  return nullptr;
}

bool IsSoundCardSetting(std::string_view setting) {
  return setting == "none" || FindSoundCard(setting) != nullptr;
}

std::string SoundCardSetting(const SoundCard& card) {
  return "VPC_SOUNDCARD=" + std::string(card.name) +
         (card.name == kDefaultCard ? ", the default" : "");
}

}  // namespace vpc
