// Keys through DOS standard input, a wait for a key with an optional time
// limit, clearing the text screen and hiding or showing the cursor.
#pragma once

#include <cstdint>

namespace keyboard {

extern uint16_t TextSegment;  // B000h for monochrome mode 7, else B800h
uint8_t ScreenCols();         // from the BIOS, at least 40
uint8_t ScreenRows();         // from the BIOS, at least 12

void Startup();

bool KeyWaiting();
// Drops every waiting character, both bytes of an extended key included.
void FlushKeys();
// Returns when a key is waiting or more than `seconds` whole seconds of the
// clock have passed (0: no limit), then flushes the keys.
void WaitKeyTimed(uint16_t seconds);
void ClearTextScreen();
void CursorOn();
void CursorOff();

}  // namespace keyboard
