// The hidden menu behind "-NANXL": run the demo, the fool part, the secret
// part, or leave. Arrows (or the item's digit) move the highlight, Enter
// confirms, Esc leaves.
#pragma once

#include <cstdint>

namespace cheat_menu {

extern uint16_t MenuSelection;  // 1..4
extern char MenuKey;            // the last key read, 0 before the first
extern bool MenuConfirmed;

// Returns only when item 1 was confirmed, faded to black, with background
// 0 and text colour 15 in the console.
void CheatMenu();
void HighlightItem(int n);
void MenuKeyLoop();
[[noreturn]] void SuckerExit();

}  // namespace cheat_menu
