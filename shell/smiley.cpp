/*
 * Plays a fixed run of 17 text frames at one screen position, about 9.2 seconds in all, holding up
 * the caller until the last pause is over.
 */
#include "shell/smiley.h"

#include <cstdint>

#include "screenlib/keyboard.h"
#include "rtl/console.h"

namespace smiley {
namespace {

struct Frame {
  const char* text;  // eight characters: the blanks erase the frame before
  uint32_t pause_ms;
};

constexpr Frame kFrames[] = {
    {":-)     ", 1000}, {";-D L   ", 300}, {":-! LA  ", 300}, {":-( LAM ", 300},
    {">-( LAME", 1000}, {":-D LAME", 300}, {":-O LAME", 300}, {":-()LAME", 300},
    {":-(L)AME", 300},  {":-(A)ME ", 300}, {":-(E)   ", 300}, {":-()    ", 300},
    {":-/     ", 300},  {":-I     ", 300}, {":-p     ", 300}, {":-d     ", 300},
    {":-)     ", 3000},
};

}  // namespace

void ShowSmileyFace() {
  rtl::console::ClrScr();
  keyboard::CursorOff();
  for (const Frame& frame : kFrames) {
    // Each frame returns to the same cell because WriteLine has moved the cursor to the next row.
    rtl::console::GotoXY(30, 11);
    rtl::console::WriteLine(frame.text);
    rtl::console::Delay(frame.pause_ms);
  }
}

}  // namespace smiley
