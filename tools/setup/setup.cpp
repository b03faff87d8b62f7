// setup: writes the sound kit's MIDAS.CFG in the demo folder it lives in
// (or another one named), asking in the terminal or from flags, and
// refusing what the kit would refuse.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "tools/common/command_line.h"
#include "tools/common/own_folder.h"
#include "soundkit/config.h"
#include "soundkit/devices.h"
#include "soundkit/errors.h"
#include "vpc/dos_files.h"
#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"
#include "vpc/program.h"
#include "vpc/sound_cards.h"

namespace fs = std::filesystem;
namespace sk = soundkit;

namespace {

constexpr int kExitFile = 1;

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

// The card of `config`'s device that its card type names, if any.
const vpc::SoundCard* NamedCard(const sk::SoundConfig& config) {
  if (config.device < 0 || config.device >= sk::kDeviceCount) return nullptr;
  for (const vpc::SoundCard* card : sk::CardTypes(config.device)) {
    if (card->model == config.card_type) return card;
  }
  return nullptr;
}

// The card the virtual PC holds when the demo is played from this
// environment: VPC_SOUNDCARD's, or the default; nullptr for none (or a
// setting the PC will refuse).
const vpc::SoundCard* PcCard() {
  const char* setting = std::getenv("VPC_SOUNDCARD");
  return vpc::FindSoundCard(setting ? setting : "");
}

// "0 gus   Gravis UltraSound: gus", one line per device, with its cards,
// and the card the virtual PC holds marked.
std::string DeviceList(const std::string& indent) {
  const vpc::SoundCard* pc = PcCard();
  std::string s;
  for (size_t d = 0; d < sk::SoundDevices().size(); ++d) {
    const sk::SoundDevice& dev = sk::SoundDevices()[d];
    char line[160];
    std::snprintf(line, sizeof line, "%s%zu %-5s %s", indent.c_str(), d,
                  std::string(dev.key).c_str(), std::string(dev.name).c_str());
    s += line;
    std::string cards, has;
    for (const vpc::SoundCard* card : sk::CardTypes(static_cast<int>(d))) {
      cards += (cards.empty() ? ": " : ", ") + std::string(card->name);
      if (card == pc) has = std::string(card->name);
    }
    s += cards;
    if (!has.empty()) s += "  (the virtual PC has " + has + ")";
    s += "\n";
  }
  return s;
}

// A named device the virtual PC's card will not answer to stops the demo
// with the kit's "Sound Device hardware failure": said, though the file is
// written as asked (the PC's card is a setting of its own).
void WarnWhenThePcLacksTheCard(const sk::SoundConfig& config) {
  if (config.device < 0 || config.device >= sk::kDeviceCount) return;
  const auto cards = sk::CardTypes(config.device);
  if (cards.empty()) return;  // no sound: always found
  const vpc::SoundCard* pc = PcCard();
  const vpc::SoundCard* named = NamedCard(config);
  const bool found = pc && pc->family == cards.front()->family && (!named || named == pc);
  if (found) return;
  const vpc::SoundCard* wanted = named ? named : cards.front();
  std::fflush(stdout);  // after what was written
  const char* setting = std::getenv("VPC_SOUNDCARD");
  const std::string has =
      pc ? "a " + std::string(pc->description) + " (" + vpc::SoundCardSetting(*pc) + ")"
         : "no sound card (VPC_SOUNDCARD=" + vpc::Quoted(setting ? setting : "") + ")";
  std::fprintf(stderr,
               "setup: the virtual PC has %s: the demo will stop with \"Sound Device hardware "
               "failure\" unless played with VPC_SOUNDCARD=%s\n",
               has.c_str(), std::string(wanted->name).c_str());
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
      "changes only what they name and writes at once. Port, IRQ and DMA\n"
      "channel are written as -1: the device finds its card's own. A device\n"
      "leaves the card type to the device too; a card's name picks its device\n"
      "and its card type. Choosing a card the virtual PC does not hold is said,\n"
      "and written as asked.\n"
      "\n"
      "  --dir=DIR    the folder of MIDAS.CFG instead of this program's own\n"
      "  --device=D   -1 or detect (try the devices in this order), a device by\n"
      "               its number or name, or a card by its name:\n";
  s += DeviceList("                 ");
  s += "  --rate=HZ    mixing rate, " + std::to_string(sk::kMinMixingRate) +
       " to 65535 (default 44100); a card plays at most its own\n"
       "  --mode=M     output mode flags, added, or their words joined by commas:\n"
       "                 " + ModeChoices() + "\n"
       "                 (8bit and 16bit are taken too), e.g. --mode=mono,8-bit\n"
       "  --show       print the current MIDAS.CFG\n"
       "  --help       this text\n"
       "  --version    the version of this program\n"
       "\n"
       "Sound cards of the virtual PC (VPC_SOUNDCARD=NAME, or none; default sb16),\n"
       "the one it holds now marked *:\n"
       "  NAME     device  type  port  IRQ  DMA  rate   sound\n";
  const vpc::SoundCard* pc = PcCard();
  for (int d = 0; d < sk::kDeviceCount; ++d) {
    for (const vpc::SoundCard* card : sk::CardTypes(d)) {
      char line[160];
      std::snprintf(line, sizeof line, "%c %-8s %-7d %-5d %-5s %-4d %-4d %-6d %s %s, %s\n",
                    card == pc ? '*' : ' ', std::string(card->name).c_str(), d, card->model,
                    Hex(card->port).c_str(),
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

// A device as the command line or the terminal names it: one of the
// kit's devices (the card type left to the device), or one of the cards
// of the virtual PC's table (its device, with its card type).
struct DeviceChoice {
  int16_t device = sk::kDetect;
  int16_t card_type = sk::kDetect;
};

std::optional<DeviceChoice> ParseDevice(const std::string& text) {
  if (text == "detect") return DeviceChoice{};
  for (size_t d = 0; d < sk::SoundDevices().size(); ++d) {
    if (text == sk::SoundDevices()[d].key) return DeviceChoice{static_cast<int16_t>(d)};
  }
  for (int d = 0; d < sk::kDeviceCount; ++d) {
    for (const vpc::SoundCard* card : sk::CardTypes(d)) {
      if (text == card->name)
        return DeviceChoice{static_cast<int16_t>(d), static_cast<int16_t>(card->model)};
    }
  }
  const auto n = Number(text);
  if (n && *n >= -32768 && *n <= 32767) return DeviceChoice{static_cast<int16_t>(*n)};
  return std::nullopt;
}

void SetDevice(const DeviceChoice& choice, sk::SoundConfig* config) {
  config->device = choice.device;
  config->card_type = choice.card_type;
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

std::string DeviceText(const sk::SoundConfig& config) {
  const int device = config.device;
  if (device == sk::kDetect) return "-1 (detect)";
  if (device >= 0 && device < sk::kDeviceCount) {
    const vpc::SoundCard* card = NamedCard(config);
    return std::to_string(device) + " (" + std::string(sk::SoundDevices()[device].name) +
           (card ? ": " + std::string(card->name) : std::string()) + ")";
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
  std::printf("device       %s\n", DeviceText(c).c_str());
  std::printf("card type    %d\n", c.card_type);
  std::printf("port         %s\n", c.port == -1 ? "-1" : Hex(c.port).c_str());
  std::printf("IRQ          %d\n", c.Irq());
  std::printf("DMA channel  %d\n", c.Dma());
  std::printf("mixing rate  %u Hz\n", c.mixing_rate);
  std::printf("output mode  %s\n", ModeText(c.output_mode).c_str());
}

// Asks until the answer parses and the kit takes the configuration with
// it applied; false at the end of the input.
template <typename Parse, typename Apply>
bool Ask(const std::string& question, const std::string& now, Parse parse, Apply apply,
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
    sk::SoundConfig changed = *config;
    apply(*value, &changed);
    std::string why;
    if (sk::CheckConfig(changed, &why) == sk::kOk) {
      *config = changed;
      return true;
    }
    std::printf("  refused: %s\n", why.c_str());
  }
}

void SetRate(uint16_t rate, sk::SoundConfig* config) { config->mixing_rate = rate; }
void SetMode(uint16_t mode, sk::SoundConfig* config) { config->output_mode = mode; }

int Interactive(const fs::path& path, sk::SoundConfig config) {
  std::printf("Sound configuration in %s (Enter keeps the value in brackets)\n\n",
              path.c_str());
  std::fputs(DeviceList("  ").c_str(), stdout);
  std::printf("  -1 detect\n\n");
  if (!Ask("Sound device", DeviceText(config), ParseDevice, SetDevice, &config) ||
      !Ask("Mixing rate in Hz", std::to_string(config.mixing_rate), ParseRate, SetRate,
           &config) ||
      !Ask("Output mode (" + ModeChoices() + ")", ModeText(config.output_mode), ParseMode,
           SetMode, &config)) {
    std::fprintf(stderr, "setup: input ended; %s left as it was\n", path.c_str());
    return kExitFile;
  }
  if (!WriteConfig(path, config)) return kExitFile;
  std::printf("\nWrote %s:\n", path.c_str());
  Show(config);
  WarnWhenThePcLacksTheCard(config);
  return 0;
}

// What the command line asks for; nothing given means: ask in the terminal.
struct Request {
  std::optional<DeviceChoice> device;
  std::optional<uint16_t> rate, mode;
  std::optional<std::string> dir;
  bool show = false;
  bool ChangesSomething() const { return device || rate || mode; }
};

// Reads the command line into `request`: nothing when setup is to go on,
// else the status to exit with, all said.
std::optional<int> ReadCommandLine(int argc, char** argv, Request* request) {
  qw::ToolCommandLine command_line("setup", Usage());
  CLI::App& app = command_line.app();
  std::string device, rate, mode, dir;
  app.add_option("--dir", dir)->type_name("folder");
  app.add_option("--device", device);
  app.add_option("--rate", rate);
  app.add_option("--mode", mode);
  app.add_flag("--show", request->show)->disable_flag_override();
  if (const auto status = command_line.Parse(argc, argv)) return status;
  auto refused = [&](const char* option, const std::string& value) {
    return command_line.Misuse(std::string(option) + ": \"" + vpc::Quoted(value) +
                               "\" is not a value here");
  };
  if (app.count("--dir")) request->dir = dir;
  if (app.count("--device") && !(request->device = ParseDevice(device)))
    return refused("--device", device);
  if (app.count("--rate") && !(request->rate = ParseRate(rate))) return refused("--rate", rate);
  if (app.count("--mode") && !(request->mode = ParseMode(mode))) return refused("--mode", mode);
  if (request->show && request->ChangesSomething())
    return command_line.Misuse("--show changes nothing: give it alone");
  return std::nullopt;
}

// The folder MIDAS.CFG goes in, as a whole path without "..", so that the
// user sees which file it is; nothing (said why) when it is no folder.
std::optional<fs::path> ConfigFolder(const Request& request, const char* argv0) {
  std::error_code ec;
  fs::path folder = request.dir ? fs::path(*request.dir) : qw::OwnFolder(argv0);
  if (const fs::path whole = fs::weakly_canonical(folder, ec); !ec) folder = whole;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "setup: %s is not a folder%s\n", vpc::Quoted(folder.string()).c_str(),
                 request.dir ? "" : " (the folder of this program)");
    return std::nullopt;
  }
  return folder;
}

int ShowConfig(const fs::path& path) {
  sk::SoundConfig config;
  const int read = ReadConfig(path, &config);
  if (read != sk::kOk) {
    std::fprintf(stderr, "setup: %s: %s\n", path.c_str(), std::string(sk::ErrorText(read)).c_str());
    return kExitFile;
  }
  Show(config);
  std::string why;
  if (sk::CheckConfig(config, &why) != sk::kOk) {
    std::printf("The sound kit refuses this file: %s\n", why.c_str());
    return vpc::kUsageExitCode;
  }
  return 0;
}

// What the file holds now, as the starting point of the changes: a file
// the kit cannot read, or would refuse, starts again from the defaults.
// The card's settings are always left for the device to find.
sk::SoundConfig StartingConfig(const fs::path& path) {
  sk::SoundConfig config;
  if (ReadConfig(path, &config) != sk::kOk || sk::CheckConfig(config, nullptr) != sk::kOk)
    config = sk::SoundConfig{};
  // A card type that names a card is the user's choice; any other is
  // left to the device, as port, IRQ and DMA channel always are.
  if (!NamedCard(config)) config.card_type = sk::kDetect;
  config.port = config.irq = config.dma = sk::kDetect;
  return config;
}

int WriteRequested(const fs::path& path, sk::SoundConfig config, const Request& request) {
  if (request.device) SetDevice(*request.device, &config);
  if (request.rate) config.mixing_rate = *request.rate;
  if (request.mode) config.output_mode = *request.mode;
  std::string why;
  if (sk::CheckConfig(config, &why) != sk::kOk) {
    std::fprintf(stderr, "setup: refused: %s\n", why.c_str());
    return vpc::kUsageExitCode;
  }
  if (!WriteConfig(path, config)) return kExitFile;
  std::printf("Wrote %s:\n", path.c_str());
  Show(config);
  WarnWhenThePcLacksTheCard(config);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vpc::host::FailWritesPastTheSizeLimit();
  Request request;
  if (const auto status = ReadCommandLine(argc, argv, &request)) return *status;
  const auto folder = ConfigFolder(request, argv[0]);
  if (!folder) return kExitFile;
  const fs::path path = ConfigPath(*folder);
  if (request.show) return ShowConfig(path);
  const sk::SoundConfig config = StartingConfig(path);
  if (!request.ChangesSomething()) return Interactive(path, config);
  return WriteRequested(path, config, request);
}
