/*
 * Decides which sound device plays and in what format. CheckConfig tests the configuration against
 * the device table alone; ChooseDevice then compares it with the installed card and works out the
 * format. The table's order is both the device numbering used in the configuration and the order
 * of detection, so moving an entry changes the meaning of stored configurations.
 */
#include "soundkit/devices.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "soundkit/errors.h"

namespace soundkit {
namespace {

using vpc::CardFamily;

constexpr uint16_t kBlasterPorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
constexpr uint8_t kUltraSoundIrqs[] = {2, 3, 5, 7, 11, 12, 15};
constexpr uint8_t kUltraSoundDmas[] = {1, 3, 5, 6, 7};
constexpr uint16_t kSpectrumPorts[] = {0x288, 0x384, 0x388, 0x38C};
constexpr uint8_t kSpectrumIrqs[] = {2, 3, 5, 7, 10, 11, 12, 15};
constexpr uint8_t kAnyDma[] = {0, 1, 3, 5, 6, 7};
constexpr uint16_t kWssPorts[] = {0x530, 0x604, 0xE80, 0xF40};
constexpr uint8_t kWssIrqs[] = {7, 9, 10, 11};
constexpr uint8_t kWssDmas[] = {0, 1, 3};
constexpr uint8_t kBlasterIrqs[] = {2, 3, 5, 7, 10};

// No sound must stay last, at index kNoSoundDevice: having no family, it is found on any PC and
// ends the detection loop. The spans point at the arrays above, which last as long as the program.
const std::array<SoundDevice, kDeviceCount> kDevices = {{
    {"Gravis UltraSound", "gus", CardFamily::kUltraSound, kBlasterPorts, kUltraSoundIrqs,
     kUltraSoundDmas},
    {"Pro Audio Spectrum series", "pas", CardFamily::kProAudioSpectrum, kSpectrumPorts,
     kSpectrumIrqs, kAnyDma},
    {"Windows Sound System", "wss", CardFamily::kWindowsSoundSystem, kWssPorts, kWssIrqs,
     kWssDmas},
    {"Sound Blaster series", "sb", CardFamily::kSoundBlaster, kBlasterPorts, kBlasterIrqs,
     kAnyDma},
    {"No sound", "none", std::nullopt, {}, {}, {}},
}};

template <typename T>
bool OneOf(int value, std::span<const T> allowed) {
  // The comparison is made as int, so a negative value matches no unsigned entry.
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

template <typename T>
std::string List(std::span<const T> values, bool hex) {
  std::string s;
  for (T v : values) {
    if (!s.empty()) s += ", ";
    char text[16];
    std::snprintf(text, sizeof text, hex ? "%Xh" : "%d", static_cast<int>(v));
    s += text;
  }
  return s;
}

// Returns true whatever happens, so that a caller can set its flag and store the reason in one
// statement. A null `why` drops the text.
bool Bad(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return true;
}

// The configuration can lower what the card does but never raise it: 44100 Hz on a card limited to
// 22050 gives 22050, and asking for stereo on a mono card still gives mono. Without a card the
// configured rate stands, with the stereo and 16-bit defaults.
OutputFormat FormatFor(const SoundConfig& config, const vpc::SoundCard* card) {
  OutputFormat f;
  f.rate = config.mixing_rate;
  if (card) {
    f.rate = std::min(f.rate, card->max_rate);
    f.stereo = card->stereo && !(config.output_mode & kModeMono);
    f.sixteen_bit = card->sixteen_bit && !(config.output_mode & kMode8Bit);
  }
  return f;
}

// The driver's probe: its card must be in the PC, at whatever settings the
// configuration pins down.
bool Finds(int device, const SoundConfig& config, const vpc::SoundCard* installed) {
  const SoundDevice& d = kDevices[static_cast<size_t>(device)];
  if (!d.family) return true;
  if (!installed || installed->family != *d.family) return false;
  if (config.card_type != kDetect && config.card_type != installed->model) return false;
  if (config.port != kDetect && config.port != installed->port) return false;
  // Irq() and Dma() look at the low byte alone, so a stored 0x00FF counts as "detect" just as
  // 0xFFFF does.
  if (config.Irq() != kDetect && config.Irq() != installed->irq) return false;
  if (config.Dma() != kDetect && config.Dma() != installed->dma) return false;
  return true;
}

}  // namespace

std::span<const SoundDevice> SoundDevices() { return kDevices; }

std::span<const vpc::SoundCard* const> CardTypes(int device) {
  // Built once, on the first call. The lists hold pointers to the elements of SoundCards(), so
  // these must stay where they are. CheckConfig takes a list's length as the highest card type,
  // which needs the models of a family to run from 1 without gaps.
  static const std::array<std::vector<const vpc::SoundCard*>, kDeviceCount> types = [] {
    std::array<std::vector<const vpc::SoundCard*>, kDeviceCount> t;
    for (int d = 0; d < kDeviceCount; ++d) {
      for (const vpc::SoundCard& card : vpc::SoundCards()) {
        // An empty family equals no card's family, so the list for no sound stays empty.
        if (kDevices[d].family == card.family) t[d].push_back(&card);
      }
      std::sort(t[d].begin(), t[d].end(),
                [](auto* a, auto* b) { return a->model < b->model; });
    }
    return t;
  }();
  // Also covers kDetect: -1 gives an empty list.
  if (device < 0 || device >= kDeviceCount) return {};
  return types[static_cast<size_t>(device)];
}

// Reports the first bad value and skips the later tests. Card type, port, IRQ and DMA are tested
// for a named card device only, because with detection or no sound they are not used.
int CheckConfig(const SoundConfig& c, std::string* why) {
  bool bad = false;
  if (c.device < kDetect || c.device >= kDeviceCount) {
    bad = Bad(why, "device " + std::to_string(c.device) + ": expected -1 (detect) to 4");
  } else if (c.device != kDetect && c.device != kNoSoundDevice) {
    const SoundDevice& d = kDevices[static_cast<size_t>(c.device)];
    const int types = static_cast<int>(CardTypes(c.device).size());
    if (c.card_type != kDetect && (c.card_type < 1 || c.card_type > types)) {
      bad = Bad(why, "card type " + std::to_string(c.card_type) + " for " +
                         std::string(d.name) + ": expected -1 or 1 to " +
                         std::to_string(types));
    } else if (c.port != kDetect && !OneOf<uint16_t>(c.port, d.ports)) {
      bad = Bad(why, "port for " + std::string(d.name) + ": expected -1 or " +
                         List(d.ports, true));
    } else if (c.Irq() != kDetect && !OneOf<uint8_t>(c.Irq(), d.irqs)) {
      bad = Bad(why, "IRQ for " + std::string(d.name) + ": expected -1 or " +
                         List(d.irqs, false));
    } else if (c.Dma() != kDetect && !OneOf<uint8_t>(c.Dma(), d.dmas)) {
      bad = Bad(why, "DMA channel for " + std::string(d.name) + ": expected -1 or " +
                         List(d.dmas, false));
    }
  }
  if (!bad && c.mixing_rate < kMinMixingRate) {
    bad = Bad(why, "mixing rate " + std::to_string(c.mixing_rate) + ": expected " +
                       std::to_string(kMinMixingRate) + " to 65535 Hz");
  }
  // Mode 5 (mono, 8-bit) passes; 3 asks for mono and stereo together, and 16 lies outside the
  // known flags, so both are refused.
  if (!bad && ((c.output_mode & ~kModeFlags) ||
               (c.output_mode & (kModeMono | kModeStereo)) == (kModeMono | kModeStereo) ||
               (c.output_mode & (kMode8Bit | kMode16Bit)) == (kMode8Bit | kMode16Bit))) {
    bad = Bad(why, "output mode " + std::to_string(c.output_mode) +
                       ": expected the sum of at most one of 1 (mono) and 2 (stereo) "
                       "and at most one of 4 (8-bit) and 8 (16-bit)");
  }
  return bad ? kInvalidArguments : kOk;
}

int ChooseDevice(const SoundConfig& config, const vpc::SoundCard* installed,
                 ChosenDevice* chosen) {
  // This check also keeps the device number within -1 to 4, which Finds needs because it indexes
  // the table without testing. On any failure `chosen` is left untouched.
  if (const int status = CheckConfig(config, nullptr)) return status;
  int device = config.device;
  if (device == kDetect) {
    // Every driver probes with its own values: the configured card type,
    // port, IRQ and DMA are for a named device only.
    SoundConfig probe;
    // Stops at index 4 at the latest, so detection ends in silence rather than in a hardware
    // failure.
    device = 0;
    while (!Finds(device, probe, installed)) ++device;
  } else if (!Finds(device, config, installed)) {
    return kHardwareFailure;
  }
  chosen->device = device;
  // No sound gets a null card even when one is installed, which keeps FormatFor from applying that
  // card's limits.
  chosen->card = kDevices[static_cast<size_t>(device)].family ? installed : nullptr;
  chosen->format = FormatFor(config, chosen->card);
  return kOk;
}

}  // namespace soundkit
