/*
 * Turns environment variables into a Settings value and prints the help for them, both driven by
 * one table. ReadSettings walks SettingsTable in order and hands each non-empty value to that
 * row's reader, which checks it and stores it in a local Settings, or gives the reason for
 * refusing it. The first refusal ends the walk, and the caller's Settings changes only when every
 * reader has agreed. SettingsHelp walks the same rows and lays out their texts with Plain and
 * Wrapped, so a new row reaches the reading and the help together.
 */
#include "vpc/settings.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "vpc/host/recorder.h"
#include "vpc/host/quoted.h"
#include "vpc/sound_cards.h"

namespace vpc {
namespace {

// Plain decimal digits only: no sign, blank or prefix. The limit of 12 characters keeps v below
// 10^12, so the multiplication cannot overflow before v is compared with max. Leading zeros count
// towards the 12, and *value is untouched on failure.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t* value) {
  if (text.empty() || text.size() > 12) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

// Appends to *out and then sorts it, so the times come out ascending however they were typed,
// duplicates kept: `2,0.5` gives 500000000 and 2000000000. After a refusal *out may hold the items
// before the bad one.
bool ParseSecondsList(const std::string& text, std::vector<uint64_t>* out) {
  // getline drops an empty last item; an empty item anywhere is refused.
  if (!text.empty() && text.back() == ',') return false;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    char* end = nullptr;
    // The end pointer must reach the end of the item, which refuses trailing text such as `2s`.
    // Writing !(s >= 0) instead of s < 0 also refuses NaN, and the upper limit refuses infinity.
    const double s = std::strtod(item.c_str(), &end);
    if (item.empty() || end != item.c_str() + item.size() || !(s >= 0) ||
        s > 1e6) {
      return false;
    }
    // Adding 0.5 rounds to the nearest nanosecond, where the cast alone would cut. The largest
    // value, 1e15, is still exact in a double and far inside 64 bits.
    out->push_back(static_cast<uint64_t>(s * 1e9 + 0.5));
  }
  std::sort(out->begin(), out->end());
  // Empty text gives no item at all and is refused here.
  return !out->empty();
}

}  // namespace

uint64_t TimeOfDay::ToNs() const {
  // Widening hour first makes the whole sum 64-bit. 12:00:00.00 gives 43200 seconds, so 4320000
  // hundredths.
  const uint64_t cs = ((static_cast<uint64_t>(hour) * 60 + minute) * 60 +
                       second) * 100 + hundredths;
  // A hundredth of a second is 10 ms.
  return cs * 10 * kNsPerMs;
}

bool ParseTimeOfDay(const std::string& text, TimeOfDay* time) {
  // Exactly HH:MM:SS.cc: two digits each, no blanks or signs.
  static constexpr char kShape[] = "00:00:00.00";
  // sizeof counts the closing NUL, so the text must have 11 characters.
  if (text.size() != sizeof(kShape) - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A '0' in the shape stands for any digit; the colons and the point must match as they are.
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
  }
  auto two = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  const int h = two(0), m = two(3), s = two(6), cs = two(9);
  // The hundredths need no check, since two digits cannot exceed 99. *time is written only after
  // this test.
  if (h > 23 || m > 59 || s > 59) return false;
  *time = TimeOfDay{h, m, s, cs};
  return true;
}

namespace {

// ---- each setting's reader: true, or false with what was expected ----------------

bool ReadDisplay(const std::string& v, const std::string&, Settings* s, std::string* why) {
  // kAuto has no spelling of its own: it stays only when the variable is unset or empty.
  if (v == "window") {
    s->display = DisplayChoice::kWindow;
  } else if (v == "headless") {
    s->display = DisplayChoice::kHeadless;
  } else {
    *why = "expected window or headless";
    return false;
  }
  return true;
}

// The one reader that uses the program's name, which ParseKeyScript needs for items limited by
// `PROGRAM@`. Its message quotes the item at fault, hence quote_value=false in the table.
bool ReadKeys(const std::string& v, const std::string& program, Settings* s, std::string* why) {
  return ParseKeyScript(v, program, &s->keys, why);
}

// A path is taken as it is; CheckPathSettings looks at what it names.
template <std::string Settings::*field>
bool ReadPath(const std::string& v, const std::string&, Settings* s, std::string*) {
  // The field is a template argument, so each instance is a plain function that fits
  // SettingInfo::read, which could not hold a capture.
  s->*field = v;
  return true;
}

// Separate from ReadPath because shot_dir lies inside Settings::window, and a pointer to a member
// of Settings cannot name a nested field.
bool ReadShotDir(const std::string& v, const std::string&, Settings* s, std::string*) {
  s->window.shot_dir = v;
  return true;
}

// The list is checked before the folder, so a malformed list is what gets reported when both are
// wrong.
bool ReadDumpAt(const std::string& v, const std::string&, Settings* s, std::string* why) {
  if (!ParseSecondsList(v, &s->dump_at_ns)) {
    *why = "expected seconds, comma-separated";
    return false;
  }
  // VPC_DUMP_DIR comes before it in the table.
  if (s->dump_dir.empty()) {
    *why = "needs VPC_DUMP_DIR";
    return false;
  }
  return true;
}

// Shares the list parser, so fractions work as in VPC_DUMP_AT, but exactly one time is accepted:
// `1,2` is refused.
bool ReadSeek(const std::string& v, const std::string&, Settings* s, std::string* why) {
  std::vector<uint64_t> at;
  if (!ParseSecondsList(v, &at) || at.size() != 1) {
    *why = "expected virtual seconds";
    return false;
  }
  s->seek_ns = at.front();
  return true;
}

bool ReadCaptureSize(const std::string& v, const std::string&, Settings* s, std::string* why) {
  if (!host::ParseCaptureSize(v, &s->capture_size)) {
    *why = std::string("expected ") + host::kCaptureSizes;
    return false;
  }
  return true;
}

// Only the form is checked here, and the text is kept as typed.
bool ReadCapture(const std::string& v, const std::string&, Settings* s, std::string* why) {
  if (!host::CaptureFormOf(v, nullptr)) {
    *why = std::string("expected ") + host::kCaptureForms;
    return false;
  }
  s->capture = v;
  return true;
}

// The values are BIOS mode numbers as usually written, in hexadecimal: `13` becomes 0x13, which is
// 19. `3x50` is mode 3 plus a flag, and BringUp passes both to bios::PowerOn.
bool ReadStartMode(const std::string& v, const std::string&, Settings* s, std::string* why) {
  if (v == "3") {
    s->start_mode = 3;
  } else if (v == "3x50") {
    s->start_mode = 3;
    s->start_mode_50_rows = true;
  } else if (v == "7") {
    s->start_mode = 7;
  } else if (v == "13") {
    s->start_mode = 0x13;
  } else {
    *why = "expected 3, 3x50, 7 or 13";
    return false;
  }
  return true;
}

bool ReadMemory(const std::string& v, const std::string&, Settings* s, std::string* why) {
  uint64_t bytes = 0;
  if (!ParseUnsigned(v, kMaxMemoryBytes, &bytes)) {
    *why = "expected bytes, at most " + std::to_string(kMaxMemoryBytes);
    return false;
  }
  // The cast loses nothing, since ParseUnsigned has held the value to kMaxMemoryBytes, 655360.
  s->memory_bytes = static_cast<uint32_t>(bytes);
  return true;
}

bool ReadMachine(const std::string& v, const std::string&, Settings* s, std::string* why) {
  if (!FindMachineProfile(v, &s->profile)) {
    *why = "expected 486, pentium or fast";
    return false;
  }
  return true;
}

// The name is stored, not the card. `none` is stored as that word, because an empty string already
// means the default card.
bool ReadSoundCard(const std::string& v, const std::string&, Settings* s, std::string* why) {
  if (!IsSoundCardSetting(v)) {
    // The names are many; setup --help lists them, and the line stays short.
    *why = "not a card setup --help lists, nor none";
    return false;
  }
  s->soundcard = v;
  return true;
}

bool ReadClock(const std::string& v, const std::string&, Settings* s, std::string* why) {
  // Parsed into a local, so that the optional clock becomes set only by a complete time.
  TimeOfDay t;
  if (!ParseTimeOfDay(v, &t)) {
    *why = "expected HH:MM:SS.cc";
    return false;
  }
  s->clock = t;
  return true;
}

bool ReadScale(const std::string& v, const std::string&, Settings* s, std::string* why) {
  if (!host::ParseScaleMode(v, &s->window.scale)) {
    *why = "expected sharp, integer or nearest";
    return false;
  }
  return true;
}

bool ReadVolume(const std::string& v, const std::string&, Settings* s, std::string* why) {
  uint64_t level = 0;
  if (!ParseUnsigned(v, 100, &level)) {
    *why = "expected 0 to 100";
    return false;
  }
  s->window.volume = static_cast<int>(level);
  return true;
}

bool ReadVerbose(const std::string& v, const std::string&, Settings* s, std::string* why) {
  if (v != "0" && v != "1") {
    *why = "expected 0 or 1";
    return false;
  }
  s->window.verbose = v == "1";
  return true;
}

// ---- the help text ---------------------------------------------------------------

// Markdown's `code` marks are the README's; a terminal gets the words.
std::string Plain(const char* text) {
  std::string out;
  for (const char* c = text; *c; ++c) {
    if (*c != '`') out += *c;
  }
  return out;
}

// Words laid into lines of at most `width` columns, every line after the
// first indented by `indent`.
std::string Wrapped(const std::string& text, size_t first_column, size_t indent, size_t width) {
  // Reading word by word folds each run of blanks in the text into one.
  std::istringstream words(text);
  std::string out, word;
  size_t column = first_column;
  bool line_empty = true;
  while (words >> word) {
    // The 1 is the blank before the word. At column 70 with width 78 a word of 7 still fits, 70 +
    // 1 + 7 = 78, and one of 8 moves down. A word too long for any line is not split: it stands
    // alone and runs over.
    if (!line_empty && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_empty = false;
  }
  return out + "\n";
}

}  // namespace

// The fallback column is only text for the help. The defaults that really hold are the initial
// values in Settings, so a change there, such as to kDefaultMemoryBytes, needs the same change in
// this table. The order of the rows is also the order of the help.
const std::vector<SettingInfo>& SettingsTable() {
  // In the order they are read: the first malformed one is the one told,
  // and VPC_DUMP_AT looks at VPC_DUMP_DIR.
  static const std::vector<SettingInfo> table = {
      {"VPC_DISPLAY", "`window` or `headless`",
       "window; headless when no display can be opened", ReadDisplay},
      {"VPC_KEYS",
       "keys typed at virtual times: `SECONDS:KEY[,KEY...]` items separated by blanks, "
       "SECONDS in plain decimal (`2`, `2.5`, `.5`; `0x10` or `1e3` is refused with 125), KEY "
       "being `Esc`, `Enter`, `Up`, `Down`, `Left`, `Right`, `Space`, `Tab`, `Backspace`, "
       "`F1`-`F12` or one character; `PROGRAM@` limits an item to one program, `qwpart1`, "
       "`qwpart2` or `quimbo` (the prompt), its times counting from that program's start: any "
       "other name is refused with 125",
       "none", ReadKeys, /*quote_value=*/false},
      {"VPC_TRACE",
       "file each program appends a line per displayed frame to: `FRAME VIRTUAL_MS MODE HASH`",
       "none", ReadPath<&Settings::trace_file>,
       /*quote_value=*/true, /*names_a_path=*/true},
      {"VPC_SCENES",
       "file each program appends a line to where a scene of the show begins: `PROGRAM SCENE "
       "FRAME VIRTUAL_MS`, the scene's first frame as the trace numbers it",
       "none", ReadPath<&Settings::scenes_file>,
       /*quote_value=*/true, /*names_a_path=*/true},
      {"VPC_DUMP_DIR",
       "folder for `PROGRAM/final.png` and `final.txt` (text modes); under quimbo the prompt's "
       "at the end too, in `quimbo/`",
       "none", ReadPath<&Settings::dump_dir>,
       /*quote_value=*/true, /*names_a_path=*/true},
      {"VPC_DUMP_AT",
       "virtual seconds, comma-separated: `<ms>.png`/`<ms>.txt` at those times too", "none",
       ReadDumpAt},
      {"VPC_SEEK",
       "virtual seconds: the program runs there unwatched and unheard, as fast as it can, and "
       "is shown and heard from its first frame at or after that time on; traces, dumps and "
       "captures start there too, the frames keeping their numbers",
       "0", ReadSeek},
      {"VPC_CAPTURE_SIZE",
       "the picture of a video capture: `1280x960` (scaled sharp, every dot of a text line its "
       "own column) or `640x480` (each pixel the nearest, a smaller file)",
       "1280x960", ReadCaptureSize},
      {"VPC_CAPTURE",
       "`FILE.mp4`, `FILE.mkv` or `FILE.webm` (picture and sound in one file; needs ffmpeg), "
       "`FILE.wav` (the sound alone), or a folder of PNG frames and a WAV; any other form is "
       "refused; under quimbo a video holds the whole show, a WAV is one a part "
       "(`FILE-qwpart1.wav`), a folder one subfolder per part, `FOLDER/qwpart1/` (see "
       "Captures)",
       "none", ReadCapture,
       /*quote_value=*/true, /*names_a_path=*/true},
      {"VPC_START_MODE", "screen before the program starts: `3`, `3x50`, `7`, `13`", "3",
       ReadStartMode},
      {"VPC_MEMORY", "bytes of conventional memory free for the program", "600000", ReadMemory},
      {"VPC_MACHINE", "`486`, `pentium`, `fast`: what video memory and port accesses cost",
       "486", ReadMachine},
      {"VPC_SOUNDCARD", "the sound card in the virtual PC (`setup --help` names them), or `none`",
       "a 16-bit stereo card", ReadSoundCard},
      {"VPC_CLOCK", "time of day at start, `HH:MM:SS.cc`", "the host's (headless: 12:00:00.00)",
       ReadClock},
      {"VPC_STATE", "file holding the machine's state between programs",
       "none (quimbo sets one)", ReadPath<&Settings::state_file>,
       /*quote_value=*/true, /*names_a_path=*/true},
      {"VPC_WINDOW",
       "file keeping the window's place (position, size, full screen) for the next window",
       "none (quimbo sets one)", ReadPath<&Settings::window_file>,
       /*quote_value=*/true, /*names_a_path=*/true},
      {"VPC_SCALE",
       "how the 4:3 picture fills the window: `sharp` (whole-pixel enlargement, then a smooth "
       "fit: crisp edges, even strokes), `integer` (whole factors only, black borders), "
       "`nearest` (each pixel to the nearest)",
       "sharp", ReadScale},
      {"VPC_VOLUME", "the sound's level, 0 to 100 (F10/F11 change it)", "100", ReadVolume},
      {"VPC_SHOT_DIR", "folder for F12 screenshots",
       "the folder quimbo (or the program) was started in", ReadShotDir,
       /*quote_value=*/true, /*names_a_path=*/true},
      {"VPC_VERBOSE",
       "`1`: a window says at its end how often its sound ran dry and was cut back",
       "0", ReadVerbose},
  };
  return table;
}

bool ReadSettings(const EnvLookup& env, const std::string& program,
                  Settings* settings, std::string* error) {
  // Filled in place of *settings, so that a refusal leaves the caller's settings as they were.
  Settings s;
  for (const SettingInfo& setting : SettingsTable()) {
    const char* raw = env(setting.name);
    // An unset variable and an empty one count the same, and the readers rely on never seeing an
    // empty value.
    const std::string value = raw ? raw : "";
    if (value.empty()) continue;  // the default holds
    std::string why;
    if (setting.read(value, program, &s, &why)) continue;
    // The value is quoted back once, cut short and with its control
    // characters made harmless: the message goes to a terminal. A reader
    // that quotes the item at fault itself has the whole value left out.
    *error = setting.quote_value
                 ? std::string(setting.name) + "=\"" + Quoted(value) + "\": " + why
                 : std::string(setting.name) + ": " + why;
    return false;
  }
  *settings = std::move(s);
  return true;
}

// Names start at column 2 and texts at column 18, with at least two blanks between them.
// VPC_DISPLAY ends at column 13 and gets 5 blanks. VPC_CAPTURE_SIZE ends at 18, so its text starts
// at 20, while its further lines still start at 18.
std::string SettingsHelp() {
  constexpr size_t kWidth = 78, kNameColumn = 2, kTextColumn = 18;
  std::string out;
  for (const SettingInfo& setting : SettingsTable()) {
    std::string line = std::string(kNameColumn, ' ') + setting.name;
    line += line.size() + 2 <= kTextColumn ? std::string(kTextColumn - line.size(), ' ')
                                           : std::string(2, ' ');
    std::string text = Plain(setting.meaning);
    // Converting to std::string compares the characters, not the pointers. Only a bare `none` is
    // left out; `none (quimbo sets one)` is printed.
    if (std::string(setting.fallback) != "none") text += "; default: " + Plain(setting.fallback);
    out += line + Wrapped(text, line.size(), kTextColumn, kWidth);
  }
  return out;
}

}  // namespace vpc
