// How the keys of a PC keyboard become the keystrokes a US keyboard BIOS
// puts in its buffer. A key is named by its place on the keyboard, in the
// names a browser gives KeyboardEvent.code ("KeyA", "Digit1", "ArrowUp",
// "Numpad8"): the page hands its events over as they come, and the window
// names SDL's scancodes (places too) the same way. The host's own layout
// plays no part, as it played none for a DOS PC with a US keyboard. Plain
// C++, so that the page's WebAssembly holds the same table as the window.
#pragma once

#include <optional>
#include <string_view>

#include "vpc/host/host.h"

namespace vpc::host {

// What is held or locked as a key goes down.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// The BIOS keystroke for the key at `code` going down (also for each
// typematic repeat). Nothing for keys the BIOS buffers no keystroke for:
// modifiers alone, lock keys, keys a PC keyboard of the time did not have,
// combinations it ignored, names that are no key.
std::optional<KeyStroke> BiosKeyAt(std::string_view code, KeyModifiers held);

// The keystroke of the US keyboard key that types a printable character,
// with Shift where it needs it.
std::optional<KeyStroke> KeyStrokeForCharacter(char ch);

}  // namespace vpc::host
