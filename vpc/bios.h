// BIOS services of the virtual PC: video (interrupt 10h), keyboard
// (interrupt 16h), the data area at 0040h and the bootstrap loader
// (interrupt 19h).
#pragma once

#include <cstdint>

namespace vpc::bios {

// Offsets in the BIOS data area (segment 0040h).
inline constexpr uint16_t kDataVideoMode = 0x49;
inline constexpr uint16_t kDataColumns = 0x4A;      // word
inline constexpr uint16_t kDataPageSize = 0x4C;     // word
inline constexpr uint16_t kDataPageStart = 0x4E;    // word
inline constexpr uint16_t kDataCursorPos = 0x50;    // 8 words: column, row
inline constexpr uint16_t kDataCursorShape = 0x60;  // word: end, start
inline constexpr uint16_t kDataActivePage = 0x62;
inline constexpr uint16_t kDataCrtcPort = 0x63;     // word
inline constexpr uint16_t kDataRowsMinusOne = 0x84;
inline constexpr uint16_t kDataCharHeight = 0x85;   // word
inline constexpr uint16_t kDataVideoFlags = 0x87;

uint8_t DataByte(uint16_t offset);
uint16_t DataWord(uint16_t offset);

// AH = 00h. Modes 3 (80 × 25 colour text), 7 (80 × 25 monochrome text) and
// 13h (320 × 200, 256 colours); other numbers are ignored as the BIOS of a
// VGA without them would. Bit 7 set keeps video memory.
void SetVideoMode(uint8_t mode);

struct VideoMode {
  uint8_t mode;     // AL
  uint8_t columns;  // AH
  uint8_t page;     // BH
};
VideoMode GetVideoMode();  // AH = 0Fh

void SetCursorShape(uint16_t cx);  // AH = 01h: CH start line, CL end line
struct CursorInfo {
  uint16_t shape;  // CX
  uint8_t column;  // DL
  uint8_t row;     // DH
};
CursorInfo GetCursor(uint8_t page);  // AH = 03h
void SetCursorPosition(uint8_t page, uint8_t column, uint8_t row);  // AH = 02h
void SelectDisplayPage(uint8_t page);  // AH = 05h

// AX = 1112h, BL = 0: the 8 × 8 character set into block 0, giving 50 rows
// on the 400-line text screen.
void LoadRom8x8Font();

struct FontInfo {
  const uint8_t* bitmaps;  // ES:BP
  uint16_t char_height;    // CX
  uint8_t rows_minus_one;  // DL
};
// AX = 1130h, BH = selector: 3 the 8 × 8 set (characters 0-127), 6 the
// 8 × 16 set; other selectors answer with the 8 × 16 set.
FontInfo GetFontInfo(uint8_t selector);

void SelectAlternatePrintScreen();  // AH = 12h, BL = 20h

// AH = 0Eh: teletype output at the active page's cursor, which moves on,
// wraps after the last column and scrolls the screen up a row past the
// last one; CR, LF, BS and BEL act, BEL sounding nothing here. In text
// modes the character takes the cell's attribute. In mode 13h (and in any
// mode the data area calls 13h, such as a tweaked one made from it) the
// character is drawn in the 8 x 8 font in `colour` on colour 0, in 40
// columns of 25 rows, through A000h as the CPU writes it.
void Teletype(uint8_t ch, uint8_t colour);

// Interrupt 16h. A keystroke as AX holds it: AH the scan code, AL the
// character (0 for extended keys).
struct KeyStroke {
  uint8_t scan = 0;   // AH
  uint8_t ascii = 0;  // AL
};
bool KeyAvailable();  // AH = 01h
KeyStroke ReadKey();  // AH = 00h, waits

// Interrupt 19h: the bootstrap loader. The screen goes dark as the machine
// restarts and the program's run ends with the restart's exit status.
[[noreturn]] void Bootstrap();

// The state a freshly started PC is in at the DOS prompt.
void PowerOn(uint8_t mode, bool rows50);

}  // namespace vpc::bios
