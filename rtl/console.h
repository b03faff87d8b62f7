// The console the text screens write through: text at the cursor in the
// current attribute, written straight into text memory, with the cursor
// kept in the BIOS. It wraps after the last column and scrolls the whole
// screen up when the cursor passes the last row.
#pragma once

#include <cstdint>
#include <string_view>

namespace rtl::console {

// Start-up: a graphics mode is switched to mode 3; the attribute is taken
// from the cell under the cursor, with its blink bit cleared.
void Startup();

void Write(std::string_view text);
void WriteLine(std::string_view text = {});
void GotoXY(int column, int row);  // from 1; ignored outside the screen
int WhereX();
int WhereY();
void ClrScr();  // the current attribute; cursor to column 1, row 1

// Colours 0-15; 16 and more set the colour modulo 16 with blink on, below
// 16 blink off. The background keeps the text colour and blink, and the
// text colour keeps the background.
void TextColor(int colour);
void TextBackground(int colour);
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

void Delay(uint32_t milliseconds);
bool KeyPressed();
// Waits for a key; an extended key gives 0 and then its scan code.
char ReadKey();

// The text screen as the console sees it.
int ScreenColumns();
int ScreenRows();

}  // namespace rtl::console
