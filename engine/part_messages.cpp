/*
 * Turns the text screen a part left in the machine state file into lines for the terminal. The
 * screen is rendered from the saved state, each row becomes trimmed UTF-8, and a row-by-row
 * comparison with the earlier screen leaves what the part wrote. The part's own reports are then
 * merged into those lines, and fixed phrases searched for in them pick out failures and choose the
 * hints. Hints also read MIDAS.CFG, to set the sound device it names against the virtual PC's
 * card. Nothing is kept between calls.
 */
#include "engine/part_messages.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "soundkit/config.h"
#include "soundkit/devices.h"
#include "vpc/host/recorder.h"
#include "vpc/machine_state.h"
#include "vpc/host/quoted.h"
#include "vpc/sound_cards.h"
#include "vpc/vga/vga.h"

namespace engine {

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& what) {
  for (const std::string& line : lines) {
    if (line.find(what) != std::string::npos) return true;
  }
  return false;
}

// One row of the screen as a person reads it. Code page 437 becomes
// UTF-8; the codes below 20h are the VGA's glyphs for them (faces, arrows),
// never control bytes, and 0 is a blank as on the screen.
std::string RowText(const uint8_t* row, int columns) {
  std::string out;
  // Blanks are only counted here and written once a glyph follows, so those at the end of a row
  // drop out. Those before the first glyph are dropped by the test for an empty `out`. Two blanks,
  // A, three blanks, B and a blank give "A   B"; a row of blanks gives "".
  int blanks = 0;
  for (int col = 0; col < columns; ++col) {
    const uint8_t code = row[col];
    if (code == 0x20 || code == 0x00) {
      ++blanks;
      continue;
    }
    if (!out.empty()) out.append(static_cast<size_t>(blanks), ' ');
    blanks = 0;
    out += vpc::host::Cp437ToUtf8(code);
  }
  return out;
}

bool ReportsAFailure(const std::string& line) {
  return line.find("MIDAS Error") != std::string::npos ||
         line.find("Configuration file not found") != std::string::npos;
}

std::string SetupCommand(const std::string& demo_folder) {
  return (demo_folder.empty() ? std::string(".") : demo_folder) + "/setup";
}

// "the Gravis UltraSound (device 0)" and the like, as MIDAS.CFG names it.
std::string ConfiguredDevice(const soundkit::SoundConfig& config) {
  const auto devices = soundkit::SoundDevices();
  // The number comes from the file, so it is checked before it indexes the table; one outside it
  // is told as a bare number.
  if (config.device < 0 || config.device >= static_cast<int>(devices.size()))
    return "device " + std::to_string(config.device);
  const soundkit::SoundDevice& d = devices[static_cast<size_t>(config.device)];
  std::string text = "the " + std::string(d.name) + " (device " + std::to_string(config.device);
  // A negative port, IRQ or DMA is left out of the text. The port is written in hex the DOS way:
  // 0x220 becomes "220h".
  if (config.port >= 0) {
    char port[16];
    std::snprintf(port, sizeof port, "%Xh", static_cast<unsigned>(config.port));
    text += std::string(", port ") + port;
  }
  if (config.Irq() >= 0) text += ", IRQ " + std::to_string(config.Irq());
  if (config.Dma() >= 0) text += ", DMA " + std::to_string(config.Dma());
  return text + ")";
}

// DOS names know no case: the file the kit reads may be midas.cfg too.
bool ReadConfig(const std::string& demo_folder, soundkit::SoundConfig* config) {
  // This spelling stays when no entry matches. With `ec`, a folder that cannot be opened gives an
  // empty loop instead of an exception.
  std::string name = demo_folder + "/MIDAS.CFG";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(demo_folder, ec)) {
    std::string file = entry.path().filename().string();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 7Fh can be.
    for (char& c : file) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (file == "MIDAS.CFG") {
      name = entry.path().string();
      break;
    }
  }
  std::ifstream in(name, std::ios::binary);
  std::array<uint8_t, soundkit::kConfigBytes> bytes{};
  // A file shorter than kConfigBytes fails here and leaves `*config` untouched; bytes beyond that
  // count are not read.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return false;
  *config = soundkit::DecodeConfig(bytes);
  return true;
}

}  // namespace

std::vector<std::string> StateScreenLines(const std::string& state_file) {
  std::vector<uint8_t> body;
  std::string why;
  // The reason in `why` is dropped: to the caller an unreadable file looks the same as a screen
  // without text.
  if (state_file.empty() || !vpc::ReadStateFile(state_file, &body, &why)) return {};
  // The screen comes first in the state; what follows it is the BIOS's.
  vpc::StateReader reader(std::move(body));
  vpc::Vga vga;
  if (!vga.Load(reader)) return {};
  vpc::host::Frame frame;
  vpc::host::TextSnapshot text;
  vga.Render(0, 0, &frame, &text);
  std::vector<std::string> lines;
  // The size check keeps every row read below inside `chars`.
  if (text.columns <= 0 ||
      text.chars.size() < static_cast<size_t>(text.columns) * static_cast<size_t>(text.rows))
    return lines;
  for (int row = 0; row < text.rows; ++row) {
    lines.push_back(RowText(text.chars.data() + static_cast<size_t>(row) * text.columns,
                            text.columns));
  }
  return lines;
}

std::vector<std::string> WrittenLines(const std::vector<std::string>& before,
                                      const std::vector<std::string>& after) {
  std::vector<std::string> written;
  for (size_t row = 0; row < after.size(); ++row) {
    if (after[row].empty()) continue;
    // Rows are compared by position, so text that scrolled to another row counts as written there.
    // A row past the end of `before` is new, and with an empty `before` every non-empty row is.
    if (row < before.size() && before[row] == after[row]) continue;
    written.push_back(after[row]);
  }
  return written;
}

void AddReport(const std::string& report, std::vector<std::string>* written) {
  for (std::string& line : *written) {
    // rfind from position 0 is a test for a prefix. The line "Disk full" is replaced by the report
    // "Disk full: A.DAT", but "Disk" is not, since ": " must follow it. Only the first match is
    // replaced.
    if (report == line || report.rfind(line + ": ", 0) == 0) {
      line = report;
      return;
    }
  }
  written->push_back(report);
}

std::vector<std::string> FailureLines(const std::vector<std::string>& screen) {
  std::vector<std::string> lines;
  for (const std::string& line : screen) {
    if (ReportsAFailure(line)) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Hints(const std::vector<std::string>& written,
                               const std::string& demo_folder, const std::string& soundcard) {
  std::vector<std::string> hints;
  if (Contains(written, "Configuration file not found")) {
    hints.push_back("no MIDAS.CFG in " + vpc::QuotedPath(demo_folder) + ": run " +
                    vpc::QuotedPath(SetupCommand(demo_folder)) + " to make one");
  }
  if (Contains(written, "Sound Device hardware failure")) {
    soundkit::SoundConfig config;
    const vpc::SoundCard* card = vpc::FindSoundCard(soundcard);
    std::string has = card ? "a " + std::string(card->description) + " (VPC_SOUNDCARD=" +
                                 std::string(card->name) + (soundcard.empty() ? ", the default)" : ")")
                           : std::string("no sound card (VPC_SOUNDCARD=none)");
    std::string names = ReadConfig(demo_folder, &config)
                            ? "MIDAS.CFG names " + ConfiguredDevice(config)
                            : std::string("MIDAS.CFG names a sound device");
    hints.push_back(names + ", the virtual PC has " + has);
    // Either side can move: the PC can get the card the file names, or the
    // file can name the PC's card (setup leaves port, IRQ and DMA to it).
    std::string mend;
    const auto devices = soundkit::SoundDevices();
    if (config.device >= 0 && config.device < static_cast<int>(devices.size())) {
      const auto types = soundkit::CardTypes(config.device);
      if (!types.empty()) {
        // card_type counts from 1: 2 picks types[1], while 0 or a number past the list falls back
        // to the first type.
        int type = config.card_type >= 1 && config.card_type <= static_cast<int>(types.size())
                       ? config.card_type - 1
                       : 0;
        mend = "set VPC_SOUNDCARD=" + std::string(types[static_cast<size_t>(type)]->name) + ", or ";
      }
    }
    // setup takes the PC's card by the name VPC_SOUNDCARD gives it.
    const std::string device = card ? std::string(card->name) : std::string("none");
    // `mend` is empty when the device is out of range or has no card types; the hint then offers
    // only the setup command.
    hints.push_back(mend + "run " + vpc::QuotedPath(SetupCommand(demo_folder)) + " --device=" +
                    device);
  }
  return hints;
}

}  // namespace engine
