// The window's keys for the key table: SDL names a key by its place (a
// scancode), as the table does, whatever the host's layout prints on it.
#pragma once

#include <cstdint>
#include <optional>

#include "vpc/host/host.h"

namespace vpc::host {

// The BIOS keystroke for a key going down in the window: `scancode` an
// SDL_Scancode, `mods` SDL's KMOD_* bits (Caps and Num Lock included);
// plain integers, so that the header needs no SDL.
std::optional<KeyStroke> BiosKeyForScancode(int scancode, uint16_t mods);

}  // namespace vpc::host
