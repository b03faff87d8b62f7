// The hidden menu behind "-NANXL": run the demo, the fool part, the secret
// part, or leave. Arrows (or the item's digit) move the highlight, Enter
// confirms, Esc leaves.
#pragma once

#include <cstdint>

namespace cheat_menu {

// Returns only when item 1 was confirmed, faded to black, with background
// 0 and text colour 15 in the console.
void CheatMenu();
void HighlightItem(int n);
// Reads keys, item `selection` (1..4) highlighted, until one is confirmed;
// returns it. Esc confirms item 4 without highlighting it.
uint16_t MenuKeyLoop(uint16_t selection);
[[noreturn]] void SuckerExit();

}  // namespace cheat_menu
