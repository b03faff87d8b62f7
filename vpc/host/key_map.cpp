#include "vpc/host/key_map.h"

#include <SDL_keycode.h>

#include <array>

namespace vpc::host {

namespace {

// The typing keys of the US keyboard: what they give plain and shifted, and
// the scan code of their position.
struct TypingKey {
  char plain;
  char shifted;
  uint8_t scan;
};

constexpr std::array<TypingKey, 48> kTypingKeys = {{
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
    {'5', '%', 0x06}, {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09},
    {'9', '(', 0x0A}, {'0', ')', 0x0B}, {'-', '_', 0x0C}, {'=', '+', 0x0D},
    {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12}, {'r', 'R', 0x13},
    {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'a', 'A', 0x1E}, {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21},
    {'g', 'G', 0x22}, {'h', 'H', 0x23}, {'j', 'J', 0x24}, {'k', 'K', 0x25},
    {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29},
    {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31}, {'m', 'M', 0x32},
    {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
}};

// Ctrl with a non-letter typing key: only these give a character.
struct CtrlKey {
  char plain;
  uint8_t ascii;
};
constexpr std::array<CtrlKey, 6> kCtrlSymbols = {{
    {'[', 0x1B}, {']', 0x1D}, {'\\', 0x1C}, {'-', 0x1F}, {'6', 0x1E}, {'2', 0x00},
}};

// Keys that give no character; scan codes plain, with Ctrl (0 = none).
struct ExtendedKey {
  SDL_Keycode key;
  uint8_t scan;
  uint8_t ctrl_scan;
};
constexpr std::array<ExtendedKey, 10> kExtendedKeys = {{
    {SDLK_HOME, 0x47, 0x77},   {SDLK_UP, 0x48, 0x8D},       {SDLK_PAGEUP, 0x49, 0x84},
    {SDLK_LEFT, 0x4B, 0x73},   {SDLK_RIGHT, 0x4D, 0x74},    {SDLK_END, 0x4F, 0x75},
    {SDLK_DOWN, 0x50, 0x91},   {SDLK_PAGEDOWN, 0x51, 0x76}, {SDLK_INSERT, 0x52, 0x92},
    {SDLK_DELETE, 0x53, 0x93},
}};

// The number pad: with Num Lock the digit, without it the key printed below.
struct PadKey {
  SDL_Keycode key;
  uint8_t scan;
  char digit;
  SDL_Keycode without_num_lock;  // 0: no keystroke (pad 5)
};
constexpr std::array<PadKey, 11> kPadKeys = {{
    {SDLK_KP_7, 0x47, '7', SDLK_HOME},     {SDLK_KP_8, 0x48, '8', SDLK_UP},
    {SDLK_KP_9, 0x49, '9', SDLK_PAGEUP},   {SDLK_KP_4, 0x4B, '4', SDLK_LEFT},
    {SDLK_KP_5, 0x4C, '5', 0},             {SDLK_KP_6, 0x4D, '6', SDLK_RIGHT},
    {SDLK_KP_1, 0x4F, '1', SDLK_END},      {SDLK_KP_2, 0x50, '2', SDLK_DOWN},
    {SDLK_KP_3, 0x51, '3', SDLK_PAGEDOWN}, {SDLK_KP_0, 0x52, '0', SDLK_INSERT},
    {SDLK_KP_PERIOD, 0x53, '.', SDLK_DELETE},
}};

std::optional<KeyStroke> Extended(SDL_Keycode key, bool ctrl, bool alt) {
  for (const auto& e : kExtendedKeys) {
    if (e.key != key) continue;
    if (alt) return std::nullopt;
    return KeyStroke{ctrl ? e.ctrl_scan : e.scan, 0};
  }
  return std::nullopt;
}

std::optional<KeyStroke> FunctionKey(int n, bool shift, bool ctrl, bool alt) {
  // F1-F10 sit in one run per modifier; F11 and F12 were added later, after
  // all of them, in pairs.
  if (n <= 10) {
    uint8_t base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
    return KeyStroke{static_cast<uint8_t>(base + n - 1), 0};
  }
  uint8_t base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
  return KeyStroke{static_cast<uint8_t>(base + n - 11), 0};
}

}  // namespace

std::optional<KeyStroke> BiosKeyFor(int32_t key, uint16_t mods) {
  const bool shift = (mods & KMOD_SHIFT) != 0;
  const bool ctrl = (mods & KMOD_CTRL) != 0;
  const bool alt = (mods & KMOD_ALT) != 0;
  const bool caps = (mods & KMOD_CAPS) != 0;
  const bool num = (mods & KMOD_NUM) != 0;

  if (key >= SDLK_F1 && key <= SDLK_F10) return FunctionKey(key - SDLK_F1 + 1, shift, ctrl, alt);
  if (key == SDLK_F11 || key == SDLK_F12) return FunctionKey(key == SDLK_F11 ? 11 : 12, shift, ctrl, alt);

  switch (key) {
    case SDLK_ESCAPE: return KeyStroke{0x01, static_cast<uint8_t>(alt ? 0x00 : 0x1B)};
    case SDLK_RETURN: return KeyStroke{0x1C, static_cast<uint8_t>(alt ? 0x00 : ctrl ? 0x0A : 0x0D)};
    case SDLK_KP_ENTER: return KeyStroke{0x1C, static_cast<uint8_t>(ctrl ? 0x0A : 0x0D)};
    case SDLK_BACKSPACE: return KeyStroke{0x0E, static_cast<uint8_t>(alt ? 0x00 : ctrl ? 0x7F : 0x08)};
    case SDLK_TAB:
      if (alt || ctrl) return std::nullopt;
      return KeyStroke{0x0F, static_cast<uint8_t>(shift ? 0x00 : 0x09)};
    case SDLK_KP_PLUS: return KeyStroke{0x4E, '+'};
    case SDLK_KP_MINUS: return KeyStroke{0x4A, '-'};
    case SDLK_KP_MULTIPLY: return KeyStroke{0x37, '*'};
    case SDLK_KP_DIVIDE: return KeyStroke{0x35, '/'};
    default: break;
  }

  if (auto e = Extended(key, ctrl, alt)) return e;

  for (const auto& p : kPadKeys) {
    if (p.key != key) continue;
    // Shift turns Num Lock around for the pad, as on the real keyboard.
    if (num != shift && !ctrl && !alt) return KeyStroke{p.scan, static_cast<uint8_t>(p.digit)};
    if (p.without_num_lock == 0) return std::nullopt;
    return Extended(p.without_num_lock, ctrl, alt);
  }

  for (const auto& t : kTypingKeys) {
    const bool is_plain = key == static_cast<unsigned char>(t.plain);
    const bool is_shifted = key == static_cast<unsigned char>(t.shifted);
    if (!is_plain && !is_shifted) continue;
    const bool letter = t.plain >= 'a' && t.plain <= 'z';
    if (alt) {
      if (letter) return KeyStroke{t.scan, 0};
      // Alt with the top row: 1 ... 0, -, = in a run of their own.
      if (t.scan >= 0x02 && t.scan <= 0x0D)
        return KeyStroke{static_cast<uint8_t>(0x78 + t.scan - 0x02), 0};
      if (t.plain == ' ') return KeyStroke{t.scan, ' '};
      return std::nullopt;
    }
    if (ctrl) {
      if (letter) return KeyStroke{t.scan, static_cast<uint8_t>(t.plain - 'a' + 1)};
      if (t.plain == ' ') return KeyStroke{t.scan, ' '};
      for (const auto& c : kCtrlSymbols)
        if (c.plain == t.plain) return KeyStroke{t.scan, c.ascii};
      return std::nullopt;
    }
    // A symbol the host layout delivers already shifted ('!' on its own key)
    // stays what it is; otherwise Shift picks, and Caps Lock flips letters.
    bool up = is_shifted && !is_plain ? true : shift;
    if (letter && caps) up = !up;
    return KeyStroke{t.scan, static_cast<uint8_t>(up ? t.shifted : t.plain)};
  }
  return std::nullopt;
}

// Printable characters' SDL key codes are the characters themselves.
std::optional<KeyStroke> KeyStrokeForCharacter(char ch) { return BiosKeyFor(ch, KMOD_NONE); }

}  // namespace vpc::host
