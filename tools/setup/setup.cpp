// setup: writes the sound kit's MIDAS.CFG in the demo folder it lives in
// (or another one named), asking in the terminal or from flags, and
// refusing what the kit would refuse.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "project_version.h"
#include "tools/common/own_folder.h"
#include "soundkit/config.h"
#include "soundkit/devices.h"
#include "soundkit/errors.h"
#include "vpc/dos_files.h"
#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"
#include "vpc/sound_cards.h"

namespace fs = std::filesystem;
namespace sk = soundkit;

namespace {

constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

std::string Hex(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", v);
  return text;
}

// The output mode's words, as help, prompt and answers spell them; each
// flag also takes its word without the hyphen.
struct ModeWord {
  uint16_t flag;
  const char* word;
  const char* also;
};
constexpr ModeWord kModeWords[] = {{sk::kModeMono, "mono", "mono"},
                                   {sk::kModeStereo, "stereo", "stereo"},
                                   {sk::kMode8Bit, "8-bit", "8bit"},
                                   {sk::kMode16Bit, "16-bit", "16bit"}};

// "0 the card's best, 1 mono, 2 stereo, 4 8-bit, 8 16-bit"
std::string ModeChoices() {
  std::string s = "0 the card's best";
  for (const ModeWord& m : kModeWords) s += ", " + std::to_string(m.flag) + " " + m.word;
  return s;
}

std::string Usage() {
  std::string s =
      "Usage: setup [--dir=DIR] [--device=D] [--rate=HZ] [--mode=M]\n"
      "       setup [--dir=DIR] --show\n"
      "\n"
      "Writes MIDAS.CFG, the sound configuration of The Quimblewortian, into\n"
      "the demo folder this program lives in, where the demo reads it (or into\n"
      "DIR), and says where it wrote. Without options it asks for each value in\n"
      "the terminal, showing the current one (Enter keeps it). With options it\n"
      "changes only what they name and writes at once. Card type, port, IRQ and\n"
      "DMA channel are written as -1: the device finds its card's own.\n"
      "\n"
      "  --dir=DIR    the folder of MIDAS.CFG instead of this program's own\n"
      "  --device=D   -1 or detect (try the devices in this order), or one of:\n";
  for (size_t d = 0; d < sk::SoundDevices().size(); ++d) {
    const sk::SoundDevice& dev = sk::SoundDevices()[d];
    char line[96];
    std::snprintf(line, sizeof line, "                 %zu %-5s %s\n", d,
                  std::string(dev.key).c_str(), std::string(dev.name).c_str());
    s += line;
  }
  s += "  --rate=HZ    mixing rate, " + std::to_string(sk::kMinMixingRate) +
       " to 65535 (default 44100); a card plays at most its own\n"
       "  --mode=M     output mode flags, added, or their words joined by commas:\n"
       "                 " + ModeChoices() + "\n"
       "                 (8bit and 16bit are taken too), e.g. --mode=mono,8-bit\n"
       "  --show       print the current MIDAS.CFG\n"
       "  --help       this text\n"
       "  --version    the version of this program\n"
       "\n"
       "Sound cards of the virtual PC (VPC_SOUNDCARD=NAME, or none; default sb16):\n"
       "  NAME     device  type  port  IRQ  DMA  rate   sound\n";
  for (int d = 0; d < sk::kDeviceCount; ++d) {
    for (const vpc::SoundCard* card : sk::CardTypes(d)) {
      char line[160];
      std::snprintf(line, sizeof line, "  %-8s %-7d %-5d %-5s %-4d %-4d %-6d %s %s, %s\n",
                    std::string(card->name).c_str(), d, card->model, Hex(card->port).c_str(),
                    card->irq, card->dma, card->max_rate, card->sixteen_bit ? "16-bit" : "8-bit",
                    card->stereo ? "stereo" : "mono", std::string(card->description).c_str());
      s += line;
    }
  }
  s += "\nExit status: 0 written or shown; 1 MIDAS.CFG or its folder unreadable or\n"
       "unwritable, or the input ended before the last question; 2 an option not\n"
       "understood or a value the sound kit would refuse.\n";
  return s;
}

// MIDAS.CFG in `dir` as the virtual PC's DOS finds it, in any case of the
// name: where several spellings lie side by side, the one the kit will read.
fs::path ConfigPath(const fs::path& dir) {
  const auto found = vpc::DosFiles(dir.string()).HostPath("MIDAS.CFG");
  return found ? fs::path(*found) : dir / "MIDAS.CFG";
}

// The file as the kit reads it: 0, or the kit's status.
int ReadConfig(const fs::path& path, sk::SoundConfig* config) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return sk::kFileNotFound;
  std::array<uint8_t, sk::kConfigBytes> bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  if (static_cast<size_t>(in.gcount()) != bytes.size()) return sk::kUnexpectedEof;
  *config = sk::DecodeConfig(bytes);
  return sk::kOk;
}

bool WriteConfig(const fs::path& path, const sk::SoundConfig& config) {
  const auto bytes = sk::EncodeConfig(config);
  std::string why;
  if (!vpc::host::ReplaceFile(path.string(),
                              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                              &why)) {
    std::fprintf(stderr, "setup: %s\n", why.c_str());
    return false;
  }
  return true;
}

std::optional<long> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t used = 0;
  try {
    const long v = std::stol(text, &used, 10);
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<int16_t> ParseDevice(const std::string& text) {
  if (text == "detect") return sk::kDetect;
  for (size_t d = 0; d < sk::SoundDevices().size(); ++d) {
    if (text == sk::SoundDevices()[d].key) return static_cast<int16_t>(d);
  }
  const auto n = Number(text);
  if (n && *n >= -32768 && *n <= 32767) return static_cast<int16_t>(*n);
  return std::nullopt;
}

std::optional<uint16_t> ParseRate(const std::string& text) {
  const auto n = Number(text);
  if (n && *n >= 0 && *n <= 65535) return static_cast<uint16_t>(*n);
  return std::nullopt;
}

std::optional<uint16_t> ParseMode(const std::string& text) {
  if (const auto n = Number(text)) {
    if (*n >= 0 && *n <= 65535) return static_cast<uint16_t>(*n);
    return std::nullopt;
  }
  uint16_t mode = 0;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string word = text.substr(start, comma - start);
    const ModeWord* known = nullptr;
    for (const ModeWord& m : kModeWords) {
      if (word == m.word || word == m.also) known = &m;
    }
    if (!known) return std::nullopt;
    mode |= known->flag;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return mode;
}

std::string DeviceText(int device) {
  if (device == sk::kDetect) return "-1 (detect)";
  if (device >= 0 && device < sk::kDeviceCount) {
    return std::to_string(device) + " (" + std::string(sk::SoundDevices()[device].name) + ")";
  }
  return std::to_string(device);
}

std::string ModeText(uint16_t mode) {
  std::string words;
  for (const ModeWord& m : kModeWords) {
    if (mode & m.flag) words += std::string(words.empty() ? "" : ",") + m.word;
  }
  return std::to_string(mode) + (words.empty() ? " (the card's best)" : " (" + words + ")");
}

void Show(const sk::SoundConfig& c) {
  std::printf("device       %s\n", DeviceText(c.device).c_str());
  std::printf("card type    %d\n", c.card_type);
  std::printf("port         %s\n", c.port == -1 ? "-1" : Hex(c.port).c_str());
  std::printf("IRQ          %d\n", c.Irq());
  std::printf("DMA channel  %d\n", c.Dma());
  std::printf("mixing rate  %u Hz\n", c.mixing_rate);
  std::printf("output mode  %s\n", ModeText(c.output_mode).c_str());
}

// Asks until the answer parses and the kit takes it; false at the end of
// the input.
template <typename T, typename Parse>
bool Ask(const std::string& question, const std::string& now, Parse parse, T* field,
         sk::SoundConfig* config) {
  for (;;) {
    std::printf("%s [%s]: ", question.c_str(), now.c_str());
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line)) {
      std::printf("\n");
      return false;
    }
    if (line.empty()) return true;
    const auto value = parse(line);
    if (!value) {
      std::printf("  \"%s\" is not a value here (see setup --help)\n",
                  vpc::Quoted(line).c_str());
      continue;
    }
    const T before = *field;
    *field = *value;
    std::string why;
    if (sk::CheckConfig(*config, &why) == sk::kOk) return true;
    *field = before;
    std::printf("  refused: %s\n", why.c_str());
  }
}

int Interactive(const fs::path& path, sk::SoundConfig config) {
  std::printf("Sound configuration in %s (Enter keeps the value in brackets)\n\n",
              path.c_str());
  for (size_t d = 0; d < sk::SoundDevices().size(); ++d) {
    std::printf("  %zu %-5s %s\n", d, std::string(sk::SoundDevices()[d].key).c_str(),
                std::string(sk::SoundDevices()[d].name).c_str());
  }
  std::printf("  -1 detect\n\n");
  if (!Ask("Sound device", DeviceText(config.device), ParseDevice, &config.device, &config) ||
      !Ask("Mixing rate in Hz", std::to_string(config.mixing_rate), ParseRate,
           &config.mixing_rate, &config) ||
      !Ask("Output mode (" + ModeChoices() + ")", ModeText(config.output_mode), ParseMode,
           &config.output_mode, &config)) {
    std::fprintf(stderr, "setup: input ended; %s left as it was\n", path.c_str());
    return kExitFile;
  }
  if (!WriteConfig(path, config)) return kExitFile;
  std::printf("\nWrote %s:\n", path.c_str());
  Show(config);
  return 0;
}

int BadCommandLine(const std::string& message) {
  std::fprintf(stderr, "setup: %s\n\n%s", message.c_str(), Usage().c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<int16_t> device;
  std::optional<uint16_t> rate, mode;
  std::optional<std::string> dir;
  bool show = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    const size_t eq = arg.find('=');
    const bool given = eq != std::string::npos;
    if (given) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    } else if (arg == "--device" || arg == "--rate" || arg == "--mode" || arg == "--dir") {
      if (i + 1 == argc) return BadCommandLine(arg + " needs a value");
      value = argv[++i];
    }
    bool ok = true;
    const bool flag = arg == "--help" || arg == "-h" || arg == "--show" || arg == "--version";
    if (flag && given) {
      return BadCommandLine(arg + " takes no value");
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(Usage().c_str(), stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("setup %s\n", qw::kVersion);
      return 0;
    } else if (arg == "--dir") {
      ok = !value.empty();
      dir = value;
    } else if (arg == "--show") {
      show = true;
    } else if (arg == "--device") {
      ok = static_cast<bool>(device = ParseDevice(value));
    } else if (arg == "--rate") {
      ok = static_cast<bool>(rate = ParseRate(value));
    } else if (arg == "--mode") {
      ok = static_cast<bool>(mode = ParseMode(value));
    } else {
      return BadCommandLine(std::string("unknown option ") + vpc::Quoted(argv[i]));
    }
    if (!ok) {
      std::fprintf(stderr, "setup: %s: \"%s\" is not a value here (see setup --help)\n",
                   arg.c_str(), vpc::Quoted(value).c_str());
      return kExitUsage;
    }
  }

  if (show && (device || rate || mode)) {
    std::fprintf(stderr, "setup: --show changes nothing: give it alone (see setup --help)\n");
    return kExitUsage;
  }

  std::error_code ec;
  fs::path folder = dir ? fs::path(*dir) : qw::OwnFolder(argv[0]);
  // Said back as a whole path, without "..": the user sees which file it is.
  if (const fs::path whole = fs::weakly_canonical(folder, ec); !ec) folder = whole;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "setup: %s is not a folder%s\n", vpc::Quoted(folder.string()).c_str(),
                 dir ? "" : " (the folder of this program)");
    return kExitFile;
  }
  const fs::path path = ConfigPath(folder);
  sk::SoundConfig config;
  const int read = ReadConfig(path, &config);
  if (show) {
    if (read != sk::kOk) {
      std::fprintf(stderr, "setup: %s: %s\n", path.c_str(),
                   std::string(sk::ErrorText(read)).c_str());
      return kExitFile;
    }
    Show(config);
    std::string why;
    if (sk::CheckConfig(config, &why) != sk::kOk) {
      std::printf("The sound kit refuses this file: %s\n", why.c_str());
      return kExitUsage;
    }
    return 0;
  }
  // A file the kit cannot read, or would refuse, starts again from the
  // defaults.
  if (read != sk::kOk || sk::CheckConfig(config, nullptr) != sk::kOk) config = sk::SoundConfig{};
  config.card_type = config.port = config.irq = config.dma = sk::kDetect;

  if (!device && !rate && !mode) return Interactive(path, config);
  if (device) config.device = *device;
  if (rate) config.mixing_rate = *rate;
  if (mode) config.output_mode = *mode;
  std::string why;
  if (sk::CheckConfig(config, &why) != sk::kOk) {
    std::fprintf(stderr, "setup: refused: %s\n", why.c_str());
    return kExitUsage;
  }
  if (!WriteConfig(path, config)) return kExitFile;
  std::printf("Wrote %s:\n", path.c_str());
  Show(config);
  return 0;
}
