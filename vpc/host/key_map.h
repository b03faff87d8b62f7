// How the real keyboard's keys become the keystrokes a US keyboard BIOS puts
// in its buffer. Kept apart from the window so it can be checked without a
// display.
#pragma once

#include <SDL_keycode.h>

#include <optional>

#include "vpc/host/host.h"

namespace vpc::host {

// The BIOS keystroke for a key going down (also for each typematic repeat)
// with the modifiers held (SDL KMOD_* bits, Caps and Num Lock included).
// Characters follow the US layout from the key's symbol. Nothing for keys
// the BIOS buffers no keystroke for: modifiers alone, lock keys, keys a PC
// keyboard of the time did not have.
std::optional<KeyStroke> BiosKeyFor(SDL_Keycode key, uint16_t mods);

}  // namespace vpc::host
