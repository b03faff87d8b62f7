/*
 * Holds two ways of turning a key press into a BIOS keystroke to the same results: from an SDL
 * scancode with modifier bits, and from a browser key name with modifier flags. Cases read from a
 * text file go through both ways, and loops over letters and digits fill in what the file leaves
 * out. Results are compared as short texts, so that "no keystroke" is compared like any other
 * answer and failures are easy to read.
 */
#include "vpc/host/key_map.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vpc/host/sdl_keys.h"

namespace vpc::host {
namespace {

// One line of the keys file (see its head): the browser test reads the
// same file, so the window, the page's key table and the page's keyboard
// events are held to the same keystrokes.
struct KeyCase {
  int line = 0;
  std::string what;
  std::string sdl_name;
  std::string code;
  std::string held;
  // Empty when the file has "-" in this column: the key must give no keystroke.
  std::optional<KeyStroke> want;
};

// Strips blanks only, not tabs, and keeps those inside: " a b " becomes "a b". Text of nothing but
// blanks becomes empty.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::vector<KeyCase> ReadCases() {
  std::vector<KeyCase> cases;
  std::ifstream in(QW_KEY_CASES);
  EXPECT_TRUE(in.good()) << "cannot read " << QW_KEY_CASES;
  std::string text;
  // The count goes up for comments and empty lines too, so the number in a message is the one an
  // editor shows.
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    std::vector<std::string> columns;
    std::istringstream split(text);
    // An empty column between two bars is kept as "", but nothing after a final bar yields no
    // column, so the last one must be filled in.
    for (std::string column; std::getline(split, column, '|');) columns.push_back(Trim(column));
    // `end` catches trailing characters: "1E/61" converts two values and is accepted, while
    // "1E/61x" converts three and is reported.
    unsigned scan = 0, ascii = 0;
    char end = 0;
    if (columns.size() != 5 ||
        (columns[4] != "-" && std::sscanf(columns[4].c_str(), "%2x/%2x%c", &scan, &ascii, &end) != 2)) {
      ADD_FAILURE() << QW_KEY_CASES << ":" << line << ": not a key case: " << text;
      // A bad line fails the test but does not stop the reading, so one run reports all of them.
      continue;
    }
    KeyCase c{line, columns[0], columns[1], columns[2], columns[3], std::nullopt};
    if (columns[4] != "-") c.want = KeyStroke{static_cast<uint8_t>(scan), static_cast<uint8_t>(ascii)};
    cases.push_back(c);
  }
  return cases;
}

// What the case holds, as SDL's modifier bits and as the page hands it on.
bool Held(const KeyCase& c, uint16_t* sdl_mods, KeyModifiers* page) {
  // Bits and flags are only ever added, so the caller must pass both cleared. An empty column
  // leaves them so, meaning no key is held.
  std::istringstream words(c.held);
  for (std::string word; words >> word;) {
    if (word == "shift") {
      *sdl_mods |= KMOD_LSHIFT;
      page->shift = true;
    } else if (word == "rshift") {
      *sdl_mods |= KMOD_RSHIFT;
      // The page has one flag for both shift keys, while SDL has a bit for each side.
      page->shift = true;
    } else if (word == "ctrl") {
      *sdl_mods |= KMOD_LCTRL;
      page->ctrl = true;
    } else if (word == "alt") {
      *sdl_mods |= KMOD_LALT;
      page->alt = true;
    } else if (word == "caps") {
      *sdl_mods |= KMOD_CAPS;
      page->caps_lock = true;
    } else if (word == "num") {
      *sdl_mods |= KMOD_NUM;
      page->num_lock = true;
    } else {
      // An unknown word is refused, since skipping it would test the key without the modifier the
      // case asks for.
      return false;
    }
  }
  return true;
}

// Scan code 1E with ASCII 61 becomes "1E/61", the form used in the keys file.
std::string Shown(const std::optional<KeyStroke>& k) {
  if (!k) return "nothing";
  char text[16];
  std::snprintf(text, sizeof text, "%02X/%02X", k->scan, k->ascii);
  return text;
}

TEST(KeyMap, WindowAndPageGiveTheUsKeyboardsKeystrokes) {
  const std::vector<KeyCase> cases = ReadCases();
  // With no cases the loop below would pass without testing anything.
  ASSERT_FALSE(cases.empty());
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(QW_KEY_CASES) + ":" + std::to_string(c.line) + ": " + c.what);
    uint16_t sdl_mods = 0;
    KeyModifiers page;
    ASSERT_TRUE(Held(c, &sdl_mods, &page)) << "held: " << c.held;
    const SDL_Scancode scancode = SDL_GetScancodeFromName(c.sdl_name.c_str());
    ASSERT_NE(scancode, SDL_SCANCODE_UNKNOWN) << "SDL has no key " << c.sdl_name;
    EXPECT_EQ(Shown(BiosKeyForScancode(scancode, sdl_mods)), Shown(c.want)) << "the window's";
    EXPECT_EQ(Shown(BiosKeyAt(c.code, page)), Shown(c.want)) << "the page's";
  }
}

// Every letter and digit, both ways in: one case each in the file would
// hide a slip in the middle of a row.
TEST(KeyMap, AllLettersAndDigits) {
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // Scan codes rise by one along each row: d, third in the second row, has 1E + 2 = 20.
  const int first_scan[] = {0x10, 0x1E, 0x2C};
  const KeyModifiers shift{.shift = true};
  const KeyModifiers caps{.caps_lock = true};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i]; ++i) {
      const char lower = rows[r][i];
      const std::string upper(1, static_cast<char>(lower - 'a' + 'A'));
      SCOPED_TRACE(upper);
      const SDL_Scancode scancode = SDL_GetScancodeFromName(upper.c_str());
      const std::string code = "Key" + upper;
      const std::string plain = Shown(KeyStroke{static_cast<uint8_t>(first_scan[r] + i),
                                                static_cast<uint8_t>(lower)});
      const std::string shifted = Shown(KeyStroke{static_cast<uint8_t>(first_scan[r] + i),
                                                  static_cast<uint8_t>(upper[0])});
      EXPECT_EQ(Shown(BiosKeyForScancode(scancode, 0)), plain);
      EXPECT_EQ(Shown(BiosKeyForScancode(scancode, KMOD_LSHIFT)), shifted);
      EXPECT_EQ(Shown(BiosKeyAt(code, {})), plain);
      EXPECT_EQ(Shown(BiosKeyAt(code, shift)), shifted);
      // Caps lock must act like shift on letters; it is tried here by way of the page only.
      EXPECT_EQ(Shown(BiosKeyAt(code, caps)), shifted);
    }
  }
  // The index is the digit itself, so ")" for 0 comes first and "@" for 2 is third.
  const char* shifted_digits = ")!@#$%^&*(";
  for (int d = 0; d <= 9; ++d) {
    SCOPED_TRACE(d);
    const std::string digit = std::to_string(d);
    const SDL_Scancode scancode = SDL_GetScancodeFromName(digit.c_str());
    // On the keyboard 0 stands after 9, so 1 to 9 have scan codes 02 to 0A and 0 has 0B.
    const auto scan = static_cast<uint8_t>(d == 0 ? 0x0B : 0x01 + d);
    const std::string plain = Shown(KeyStroke{scan, static_cast<uint8_t>('0' + d)});
    const std::string shifted = Shown(KeyStroke{scan, static_cast<uint8_t>(shifted_digits[d])});
    EXPECT_EQ(Shown(BiosKeyForScancode(scancode, 0)), plain);
    EXPECT_EQ(Shown(BiosKeyForScancode(scancode, KMOD_LSHIFT)), shifted);
    EXPECT_EQ(Shown(BiosKeyAt("Digit" + digit, {})), plain);
    EXPECT_EQ(Shown(BiosKeyAt("Digit" + digit, shift)), shifted);
  }
}

// What the page may hand over that names no key of the US keyboard: the
// key a US keyboard lacks, a name in the wrong case, none at all.
TEST(KeyMap, NamesOfNoUsKeyGiveNothing) {
  // Names must match exactly: wrong case or one trailing blank is enough to give nothing.
  for (const char* code : {"IntlBackslash", "IntlRo", "keya", "KeyA ", "", "Unidentified"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Shown(BiosKeyAt(code, {})), "nothing");
  }
}

}  // namespace
}  // namespace vpc::host
