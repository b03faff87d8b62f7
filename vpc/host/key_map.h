// How the real keyboard's keys become the keystrokes a US keyboard BIOS puts
// in its buffer. Kept apart from the window so it can be checked without a
// display.
#pragma once

#include <cstdint>
#include <optional>

#include "vpc/host/host.h"

namespace vpc::host {

// The BIOS keystroke for a key going down (also for each typematic repeat):
// `key` an SDL key code (SDLK_*), `mods` the modifiers held (SDL KMOD_* bits,
// Caps and Num Lock included); plain integers, so that the header needs no
// SDL.
// Characters follow the US layout from the key's symbol. Nothing for keys
// the BIOS buffers no keystroke for: modifiers alone, lock keys, keys a PC
// keyboard of the time did not have.
std::optional<KeyStroke> BiosKeyFor(int32_t key, uint16_t mods);

// The keystroke of the US keyboard key that types a printable character,
// with Shift where it needs it.
std::optional<KeyStroke> KeyStrokeForCharacter(char ch);

}  // namespace vpc::host
