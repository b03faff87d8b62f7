#include "vpc/host/key_map.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace vpc::host {
namespace {

struct KeyCase {
  const char* what;
  SDL_Keycode key;
  uint16_t mods;
  bool delivered;
  uint8_t scan;
  uint8_t ascii;
};

constexpr uint16_t kShift = KMOD_LSHIFT;
constexpr uint16_t kCtrl = KMOD_LCTRL;
constexpr uint16_t kAlt = KMOD_LALT;
constexpr uint16_t kCaps = KMOD_CAPS;
constexpr uint16_t kNum = KMOD_NUM;

const KeyCase kCases[] = {
    // Letters: shift and caps lock, each undoing the other.
    {"a", SDLK_a, 0, true, 0x1E, 'a'},
    {"shift a", SDLK_a, kShift, true, 0x1E, 'A'},
    {"right shift z", SDLK_z, KMOD_RSHIFT, true, 0x2C, 'Z'},
    {"caps q", SDLK_q, kCaps, true, 0x10, 'Q'},
    {"caps shift q", SDLK_q, kCaps | kShift, true, 0x10, 'q'},
    {"m", SDLK_m, 0, true, 0x32, 'm'},
    {"ctrl c", SDLK_c, kCtrl, true, 0x2E, 0x03},
    {"ctrl z", SDLK_z, kCtrl, true, 0x2C, 0x1A},
    {"alt x", SDLK_x, kAlt, true, 0x2D, 0x00},
    // Digits and the symbols above them; caps lock leaves them alone.
    {"1", SDLK_1, 0, true, 0x02, '1'},
    {"shift 1", SDLK_1, kShift, true, 0x02, '!'},
    {"caps 1", SDLK_1, kCaps, true, 0x02, '1'},
    {"shift 2", SDLK_2, kShift, true, 0x03, '@'},
    {"shift 6", SDLK_6, kShift, true, 0x07, '^'},
    {"0", SDLK_0, 0, true, 0x0B, '0'},
    {"shift 0", SDLK_0, kShift, true, 0x0B, ')'},
    {"alt 1", SDLK_1, kAlt, true, 0x78, 0x00},
    {"alt 0", SDLK_0, kAlt, true, 0x81, 0x00},
    {"alt =", SDLK_EQUALS, kAlt, true, 0x83, 0x00},
    {"ctrl 2", SDLK_2, kCtrl, true, 0x03, 0x00},
    {"ctrl 6", SDLK_6, kCtrl, true, 0x07, 0x1E},
    // Punctuation of the US layout.
    {"-", SDLK_MINUS, 0, true, 0x0C, '-'},
    {"shift -", SDLK_MINUS, kShift, true, 0x0C, '_'},
    {"shift =", SDLK_EQUALS, kShift, true, 0x0D, '+'},
    {"[", SDLK_LEFTBRACKET, 0, true, 0x1A, '['},
    {"shift ]", SDLK_RIGHTBRACKET, kShift, true, 0x1B, '}'},
    {"shift ;", SDLK_SEMICOLON, kShift, true, 0x27, ':'},
    {"'", SDLK_QUOTE, 0, true, 0x28, '\''},
    {"shift '", SDLK_QUOTE, kShift, true, 0x28, '"'},
    {"`", SDLK_BACKQUOTE, 0, true, 0x29, '`'},
    {"backslash", SDLK_BACKSLASH, 0, true, 0x2B, '\\'},
    {"shift /", SDLK_SLASH, kShift, true, 0x35, '?'},
    {"shift ,", SDLK_COMMA, kShift, true, 0x33, '<'},
    {".", SDLK_PERIOD, 0, true, 0x34, '.'},
    {"ctrl [", SDLK_LEFTBRACKET, kCtrl, true, 0x1A, 0x1B},
    // A layout that delivers a shifted symbol on a key of its own.
    {"exclaim key", SDLK_EXCLAIM, 0, true, 0x02, '!'},
    // The control keys.
    {"enter", SDLK_RETURN, 0, true, 0x1C, 0x0D},
    {"ctrl enter", SDLK_RETURN, kCtrl, true, 0x1C, 0x0A},
    {"pad enter", SDLK_KP_ENTER, 0, true, 0x1C, 0x0D},
    {"esc", SDLK_ESCAPE, 0, true, 0x01, 0x1B},
    {"backspace", SDLK_BACKSPACE, 0, true, 0x0E, 0x08},
    {"ctrl backspace", SDLK_BACKSPACE, kCtrl, true, 0x0E, 0x7F},
    {"tab", SDLK_TAB, 0, true, 0x0F, 0x09},
    {"shift tab", SDLK_TAB, kShift, true, 0x0F, 0x00},
    {"space", SDLK_SPACE, 0, true, 0x39, ' '},
    {"shift space", SDLK_SPACE, kShift, true, 0x39, ' '},
    // Cursor and editing keys: scan code, no character; shift changes nothing.
    {"up", SDLK_UP, 0, true, 0x48, 0x00},
    {"down", SDLK_DOWN, 0, true, 0x50, 0x00},
    {"left", SDLK_LEFT, 0, true, 0x4B, 0x00},
    {"right", SDLK_RIGHT, 0, true, 0x4D, 0x00},
    {"shift up", SDLK_UP, kShift, true, 0x48, 0x00},
    {"home", SDLK_HOME, 0, true, 0x47, 0x00},
    {"end", SDLK_END, 0, true, 0x4F, 0x00},
    {"page up", SDLK_PAGEUP, 0, true, 0x49, 0x00},
    {"page down", SDLK_PAGEDOWN, 0, true, 0x51, 0x00},
    {"insert", SDLK_INSERT, 0, true, 0x52, 0x00},
    {"delete", SDLK_DELETE, 0, true, 0x53, 0x00},
    {"ctrl left", SDLK_LEFT, kCtrl, true, 0x73, 0x00},
    {"ctrl page up", SDLK_PAGEUP, kCtrl, true, 0x84, 0x00},
    // Function keys and their shifted, ctrl and alt runs.
    {"f1", SDLK_F1, 0, true, 0x3B, 0x00},
    {"f5", SDLK_F5, 0, true, 0x3F, 0x00},
    {"f10", SDLK_F10, 0, true, 0x44, 0x00},
    {"f11", SDLK_F11, 0, true, 0x85, 0x00},
    {"f12", SDLK_F12, 0, true, 0x86, 0x00},
    {"shift f1", SDLK_F1, kShift, true, 0x54, 0x00},
    {"ctrl f10", SDLK_F10, kCtrl, true, 0x67, 0x00},
    {"alt f2", SDLK_F2, kAlt, true, 0x69, 0x00},
    {"shift f11", SDLK_F11, kShift, true, 0x87, 0x00},
    {"alt f12", SDLK_F12, kAlt, true, 0x8C, 0x00},
    // The number pad: Num Lock (or shift against it) picks digits.
    {"pad 8 num lock", SDLK_KP_8, kNum, true, 0x48, '8'},
    {"pad 8", SDLK_KP_8, 0, true, 0x48, 0x00},
    {"pad 8 shift", SDLK_KP_8, kShift, true, 0x48, '8'},
    {"pad 8 num lock shift", SDLK_KP_8, kNum | kShift, true, 0x48, 0x00},
    {"pad 0 num lock", SDLK_KP_0, kNum, true, 0x52, '0'},
    {"pad . num lock", SDLK_KP_PERIOD, kNum, true, 0x53, '.'},
    {"pad 5 num lock", SDLK_KP_5, kNum, true, 0x4C, '5'},
    {"pad +", SDLK_KP_PLUS, 0, true, 0x4E, '+'},
    {"pad -", SDLK_KP_MINUS, 0, true, 0x4A, '-'},
    {"pad *", SDLK_KP_MULTIPLY, 0, true, 0x37, '*'},
    // Keys that put nothing in the buffer.
    {"pad 5 alone", SDLK_KP_5, 0, false, 0, 0},
    {"shift alone", SDLK_LSHIFT, kShift, false, 0, 0},
    {"ctrl alone", SDLK_LCTRL, kCtrl, false, 0, 0},
    {"caps lock", SDLK_CAPSLOCK, 0, false, 0, 0},
    {"windows key", SDLK_LGUI, 0, false, 0, 0},
    {"ctrl ;", SDLK_SEMICOLON, kCtrl, false, 0, 0},
    {"alt tab", SDLK_TAB, kAlt, false, 0, 0},
    {"e acute key", static_cast<SDL_Keycode>(0xE9), 0, false, 0, 0},
    {"print screen", SDLK_PRINTSCREEN, 0, false, 0, 0},
};

TEST(KeyMap, UsKeyboardBios) {
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.what);
    auto k = BiosKeyFor(c.key, c.mods);
    ASSERT_EQ(k.has_value(), c.delivered);
    if (!k) continue;
    char got[16], want[16];
    snprintf(got, sizeof got, "%02X/%02X", k->scan, k->ascii);
    snprintf(want, sizeof want, "%02X/%02X", c.scan, c.ascii);
    EXPECT_STREQ(got, want);
  }
}

// Every letter and digit: one table entry each would hide a slip in the
// middle of a row.
TEST(KeyMap, AllLettersAndDigits) {
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const uint8_t first_scan[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i]; ++i) {
      const char ch = rows[r][i];
      SCOPED_TRACE(std::string(1, ch));
      auto plain = BiosKeyFor(static_cast<SDL_Keycode>(ch), 0);
      auto shifted = BiosKeyFor(static_cast<SDL_Keycode>(ch), kShift);
      ASSERT_TRUE(plain && shifted);
      EXPECT_EQ(plain->scan, first_scan[r] + i);
      EXPECT_EQ(plain->ascii, ch);
      EXPECT_EQ(shifted->scan, plain->scan);
      EXPECT_EQ(shifted->ascii, ch - 'a' + 'A');
    }
  }
  const char* shifted_digits = ")!@#$%^&*(";
  for (int d = 0; d <= 9; ++d) {
    SCOPED_TRACE(d);
    auto plain = BiosKeyFor(SDLK_0 + d, 0);
    auto shifted = BiosKeyFor(SDLK_0 + d, kShift);
    ASSERT_TRUE(plain && shifted);
    EXPECT_EQ(plain->scan, d == 0 ? 0x0B : 0x01 + d);
    EXPECT_EQ(plain->ascii, '0' + d);
    EXPECT_EQ(shifted->ascii, shifted_digits[d]);
  }
}

}  // namespace
}  // namespace vpc::host
