#include "vpc/host/key_map.h"

#include <cstdint>

namespace vpc::host {

namespace {

using Stroke = std::optional<KeyStroke>;
constexpr Stroke kNone = std::nullopt;

constexpr Stroke S(int scan, int ascii) {
  return KeyStroke{static_cast<uint8_t>(scan), static_cast<uint8_t>(ascii)};
}

// What a lock key changes about a key.
enum class Lock : uint8_t { kNone, kCaps, kNum };

// One key of the keyboard: its place, and its keystroke alone, with Shift,
// with Ctrl and with Alt. With several held the first of Alt, Ctrl, Shift
// decides, as in the BIOS. Caps Lock swaps alone and Shift on the letters;
// on the number pad Num Lock, or Shift against it, gives `num`, the digit,
// in place of the cursor key printed below it.
struct PcKey {
  std::string_view code;
  Stroke plain, shifted, ctrl, alt;
  Lock lock = Lock::kNone;
  Stroke num = kNone;
};

constexpr PcKey Letter(std::string_view code, int scan, char lower) {
  return {code,       S(scan, lower), S(scan, lower - 'a' + 'A'), S(scan, lower - 'a' + 1),
          S(scan, 0), Lock::kCaps};
}

// The top row, 1 ... 0, - and =: with Alt in a run of their own.
constexpr PcKey TopRow(std::string_view code, int scan, char plain, char shifted,
                       Stroke ctrl = kNone) {
  return {code, S(scan, plain), S(scan, shifted), ctrl, S(0x78 + scan - 0x02, 0)};
}

// The other typing keys; with Ctrl only a few give a character.
constexpr PcKey Symbol(std::string_view code, int scan, char plain, char shifted,
                       Stroke ctrl = kNone) {
  return {code, S(scan, plain), S(scan, shifted), ctrl, kNone};
}

// F1-F10 sit in one run per modifier; F11 and F12 came later, after all of
// them, in pairs.
constexpr PcKey FunctionKey(std::string_view code, int n) {
  auto run = [n](int first_ten, int first_pair) {
    return S(n <= 10 ? first_ten + n - 1 : first_pair + n - 11, 0);
  };
  return {code, run(0x3B, 0x85), run(0x54, 0x87), run(0x5E, 0x89), run(0x68, 0x8B)};
}

// Keys with no character; Shift changes nothing, Alt makes them nothing.
constexpr PcKey Cursor(std::string_view code, int scan, int ctrl_scan) {
  return {code, S(scan, 0), S(scan, 0), S(ctrl_scan, 0), kNone};
}

// A number pad key shares its scan code with the cursor key it doubles.
constexpr PcKey Pad(std::string_view code, int scan, int ctrl_scan, char digit) {
  return {code, S(scan, 0), S(scan, 0), S(ctrl_scan, 0), kNone, Lock::kNum, S(scan, digit)};
}

// The same keystroke whatever is held.
constexpr PcKey Always(std::string_view code, int scan, int ascii) {
  return {code, S(scan, ascii), S(scan, ascii), S(scan, ascii), S(scan, ascii)};
}

// The US keyboard, the main block first and row by row: a character it
// types is its key's, not the number pad's.
constexpr PcKey kKeys[] = {
    {"Escape", S(0x01, 0x1B), S(0x01, 0x1B), S(0x01, 0x1B), S(0x01, 0x00)},
    TopRow("Digit1", 0x02, '1', '!'),
    TopRow("Digit2", 0x03, '2', '@', S(0x03, 0x00)),
    TopRow("Digit3", 0x04, '3', '#'),
    TopRow("Digit4", 0x05, '4', '$'),
    TopRow("Digit5", 0x06, '5', '%'),
    TopRow("Digit6", 0x07, '6', '^', S(0x07, 0x1E)),
    TopRow("Digit7", 0x08, '7', '&'),
    TopRow("Digit8", 0x09, '8', '*'),
    TopRow("Digit9", 0x0A, '9', '('),
    TopRow("Digit0", 0x0B, '0', ')'),
    TopRow("Minus", 0x0C, '-', '_', S(0x0C, 0x1F)),
    TopRow("Equal", 0x0D, '=', '+'),
    {"Backspace", S(0x0E, 0x08), S(0x0E, 0x08), S(0x0E, 0x7F), S(0x0E, 0x00)},

    {"Tab", S(0x0F, 0x09), S(0x0F, 0x00), kNone, kNone},
    Letter("KeyQ", 0x10, 'q'),
    Letter("KeyW", 0x11, 'w'),
    Letter("KeyE", 0x12, 'e'),
    Letter("KeyR", 0x13, 'r'),
    Letter("KeyT", 0x14, 't'),
    Letter("KeyY", 0x15, 'y'),
    Letter("KeyU", 0x16, 'u'),
    Letter("KeyI", 0x17, 'i'),
    Letter("KeyO", 0x18, 'o'),
    Letter("KeyP", 0x19, 'p'),
    Symbol("BracketLeft", 0x1A, '[', '{', S(0x1A, 0x1B)),
    Symbol("BracketRight", 0x1B, ']', '}', S(0x1B, 0x1D)),
    {"Enter", S(0x1C, 0x0D), S(0x1C, 0x0D), S(0x1C, 0x0A), S(0x1C, 0x00)},

    Letter("KeyA", 0x1E, 'a'),
    Letter("KeyS", 0x1F, 's'),
    Letter("KeyD", 0x20, 'd'),
    Letter("KeyF", 0x21, 'f'),
    Letter("KeyG", 0x22, 'g'),
    Letter("KeyH", 0x23, 'h'),
    Letter("KeyJ", 0x24, 'j'),
    Letter("KeyK", 0x25, 'k'),
    Letter("KeyL", 0x26, 'l'),
    Symbol("Semicolon", 0x27, ';', ':'),
    Symbol("Quote", 0x28, '\'', '"'),
    Symbol("Backquote", 0x29, '`', '~'),

    Symbol("Backslash", 0x2B, '\\', '|', S(0x2B, 0x1C)),
    Letter("KeyZ", 0x2C, 'z'),
    Letter("KeyX", 0x2D, 'x'),
    Letter("KeyC", 0x2E, 'c'),
    Letter("KeyV", 0x2F, 'v'),
    Letter("KeyB", 0x30, 'b'),
    Letter("KeyN", 0x31, 'n'),
    Letter("KeyM", 0x32, 'm'),
    Symbol("Comma", 0x33, ',', '<'),
    Symbol("Period", 0x34, '.', '>'),
    Symbol("Slash", 0x35, '/', '?'),

    Always("Space", 0x39, ' '),

    FunctionKey("F1", 1),
    FunctionKey("F2", 2),
    FunctionKey("F3", 3),
    FunctionKey("F4", 4),
    FunctionKey("F5", 5),
    FunctionKey("F6", 6),
    FunctionKey("F7", 7),
    FunctionKey("F8", 8),
    FunctionKey("F9", 9),
    FunctionKey("F10", 10),
    FunctionKey("F11", 11),
    FunctionKey("F12", 12),

    Cursor("Insert", 0x52, 0x92),
    Cursor("Home", 0x47, 0x77),
    Cursor("PageUp", 0x49, 0x84),
    Cursor("Delete", 0x53, 0x93),
    Cursor("End", 0x4F, 0x75),
    Cursor("PageDown", 0x51, 0x76),
    Cursor("ArrowUp", 0x48, 0x8D),
    Cursor("ArrowLeft", 0x4B, 0x73),
    Cursor("ArrowDown", 0x50, 0x91),
    Cursor("ArrowRight", 0x4D, 0x74),

    Always("NumpadDivide", 0x35, '/'),
    Always("NumpadMultiply", 0x37, '*'),
    Always("NumpadSubtract", 0x4A, '-'),
    Pad("Numpad7", 0x47, 0x77, '7'),
    Pad("Numpad8", 0x48, 0x8D, '8'),
    Pad("Numpad9", 0x49, 0x84, '9'),
    Always("NumpadAdd", 0x4E, '+'),
    Pad("Numpad4", 0x4B, 0x73, '4'),
    {"Numpad5", kNone, kNone, kNone, kNone, Lock::kNum, S(0x4C, '5')},
    Pad("Numpad6", 0x4D, 0x74, '6'),
    Pad("Numpad1", 0x4F, 0x75, '1'),
    Pad("Numpad2", 0x50, 0x91, '2'),
    Pad("Numpad3", 0x51, 0x76, '3'),
    {"NumpadEnter", S(0x1C, 0x0D), S(0x1C, 0x0D), S(0x1C, 0x0A), S(0x1C, 0x0D)},
    Pad("Numpad0", 0x52, 0x92, '0'),
    Pad("NumpadDecimal", 0x53, 0x93, '.'),
};

const PcKey* Find(std::string_view code) {
  for (const PcKey& key : kKeys) {
    if (key.code == code) return &key;
  }
  return nullptr;
}

}  // namespace

std::optional<KeyStroke> BiosKeyAt(std::string_view code, KeyModifiers held) {
  const PcKey* key = Find(code);
  if (key == nullptr) return std::nullopt;
  if (key->lock == Lock::kNum && held.num_lock != held.shift && !held.ctrl && !held.alt)
    return key->num;
  if (held.alt) return key->alt;
  if (held.ctrl) return key->ctrl;
  const bool up = key->lock == Lock::kCaps ? held.shift != held.caps_lock : held.shift;
  return up ? key->shifted : key->plain;
}

std::optional<KeyStroke> KeyStrokeForCharacter(char ch) {
  if (ch == 0) return std::nullopt;  // what the keys without a character give
  const auto c = static_cast<uint8_t>(ch);
  for (const PcKey& key : kKeys) {
    if (key.plain && key.plain->ascii == c) return key.plain;
    if (key.shifted && key.shifted->ascii == c) return key.shifted;
  }
  return std::nullopt;
}

}  // namespace vpc::host
